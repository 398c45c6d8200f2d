#!/bin/sh
# Installs the peers when missing (sox; fluidsynth with the TimGM6mb sound
# font), builds the filters benchmark in Release and runs it. No peer is part
# of the test command; a peer that cannot run is skipped and the program says so.
set -e
cd "$(dirname "$0")/.."

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo -n "$@"; fi; }
missing=""
command -v sox >/dev/null 2>&1 || missing="$missing sox"
command -v fluidsynth >/dev/null 2>&1 || missing="$missing fluidsynth"
[ -r /usr/share/sounds/sf2/TimGM6mb.sf2 ] || missing="$missing timgm6mb-soundfont"
if [ -n "$missing" ]; then
    as_root apt-get install -y --no-install-recommends $missing || echo "could not install:$missing"
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBREVALUNE_TESTS=OFF -DBREVALUNE_BENCH=ON
nice ninja -C build/release bench_filters
exec ./build/release/bench/bench_filters "$@"
