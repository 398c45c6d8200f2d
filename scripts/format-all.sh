#!/usr/bin/env bash
# Reformats, in place, exactly the files scripts/check-format.sh checks.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
mapfile -t files < <(bash scripts/format-files.sh)
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$clang_format" -i --style=file
echo "formatted ${#files[@]} files"
