#!/bin/sh
# Installs the peers when missing (sox, fluidsynth; the program writes the
# sound font fluidsynth plays), builds the filters benchmark in Release and runs it. No peer is part
# of the test command; a peer that cannot run is skipped and the program says so.
set -e
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo -n "$@"; fi; }
missing=""
command -v sox >/dev/null 2>&1 || missing="$missing sox"
command -v fluidsynth >/dev/null 2>&1 || missing="$missing fluidsynth"
if [ -n "$missing" ]; then
    as_root apt-get install -y --no-install-recommends $missing || echo "could not install:$missing"
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVALUNE_TESTS=OFF -DBREVALUNE_BENCH=ON
nice ninja -C build/release bench_filters
exec ./build/release/bench/bench_filters "$@"
