#!/usr/bin/env bash
# Builds the Release build and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVALUNE_TESTS=OFF -DBREVALUNE_BENCH=ON
cmake --build build/release -j "$(nproc)"
if [ -x build/release/brevalune ]; then
  exec build/release/brevalune "$@"
fi
echo "The application itself is not built yet: the class library and the benchmarks are in build/release."
