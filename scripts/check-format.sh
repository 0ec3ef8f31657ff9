#!/usr/bin/env bash
# Fails when a C, C++ or Objective-C++ file of the tree is not formatted as
# .clang-format says, naming the file and the first lines that differ.
# clang-format's output changes between versions, so the check uses one:
# clang-format 16, the version of the clang the tests build with.
# `--fix` formats the files instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=${CLANG_FORMAT:-clang-format-16}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (scripts/bootstrap.sh --tests installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.mm' '*.c')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
bad=0
for f in "${files[@]}"; do
  if ! out=$("$format" --dry-run --Werror "$f" 2>&1); then
    echo "$out" | head -n 6 >&2
    bad=$((bad + 1))
  fi
done
if ((bad)); then
  echo "check-format: $bad file(s) not formatted; run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
