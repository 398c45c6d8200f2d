#!/usr/bin/env bash
# Builds the Release build and starts the application.
set -euo pipefail
cd "$(dirname "$0")"
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVALUNE_TESTS=OFF -DBREVALUNE_BENCH=ON
cmake --build build/release -j "$(nproc)"
# X11 when DISPLAY is set, else headless (BREVALUNE_PLATFORM=headless|x11 forces
# one); a headless run lives until SIGINT or SIGTERM.
exec build/release/brevalune "$@"
