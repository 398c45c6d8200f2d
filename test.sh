#!/usr/bin/env bash
# Checks the layer rules and the format, builds the Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors) and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
python3 scripts/check-layers.py
bash scripts/check-format.sh
# Let ccache share results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=$(nproc)
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBREVALUNE_SANITIZE=ON -DBREVALUNE_TESTS=ON
# Editors find the compile commands at the project root (ignored by git).
ln -sfn build/debug/compile_commands.json compile_commands.json
cmake --build build/debug -j "$jobs"
# GCC builds the tests, clang the fuzz targets: sources clang refuses fail here.
python3 scripts/clang-syntax-check.py build/debug -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build/debug
status=0
ctest --output-on-failure -j "$jobs" "$@" || status=$?
if [ "$status" -ne 0 ]; then
    python3 ../../scripts/show-failures.py .
fi
exit "$status"
