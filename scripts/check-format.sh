#!/usr/bin/env bash
# Fails when a file the build compiles differs from .clang-format's style.
# Skips, visibly, when clang-format is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format check: SKIPPED ($clang_format not found; install the clang-format package)"
  exit 0
fi
mapfile -t files < <(bash scripts/format-files.sh)
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc)" "$clang_format" --dry-run -Werror --style=file; then
  echo "format check: FAILED; run scripts/format-all.sh to reformat" >&2
  exit 1
fi
echo "format check: ${#files[@]} files keep the format ($("$clang_format" --version | head -1))"
