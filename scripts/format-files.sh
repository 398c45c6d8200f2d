#!/usr/bin/env bash
# Lists the C++ files the build compiles (and their headers): the files the
# format check checks and format-all.sh formats. Generated sources are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
folders=(library dsp platform model playback wave midi filters misc external ui tests fuzz bench tools)
existing=()
for f in "${folders[@]}"; do
  [[ -d $f ]] && existing+=("$f")
done
find "${existing[@]}" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
  | grep -v -e '^library/graphics/BuiltInTypefaceData\.\(cpp\|h\)$' \
  | LC_ALL=C sort
