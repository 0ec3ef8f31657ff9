#!/usr/bin/env bash
# Runs every shipped example and test scenario through orsolin-sim in every output
# mode and keeps what it printed (stdout, stderr, exit code, SVG pictures) in one
# directory, so two builds can be compared byte for byte:
#
#   scripts/snapshot-outputs.sh build /tmp/before
#   ... change the code, rebuild ...
#   scripts/snapshot-outputs.sh build /tmp/after
#   diff -r /tmp/before /tmp/after
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
sim="$build/bin/orsolin-sim"
[[ -x "$sim" ]] || { echo "no orsolin-sim in $build/bin" >&2; exit 1; }
if [[ -e "$out" ]] && [[ -n "$(ls -A "$out")" ]]; then
  echo "$out exists and is not empty; give a new directory" >&2
  exit 1
fi
mkdir -p "$out"

modes=("text:" "verbose:-v" "json:--json" "trace:--trace-ax" "json-trace:--json|--trace-ax" "svg:--svg")
count=0
for scenario in "$root"/examples/*.json "$root"/tests/tools/scenarios/*.json; do
  name=$(basename "$(dirname "$scenario")")-$(basename "$scenario" .json)
  for mode in "${modes[@]}"; do
    label=${mode%%:*}
    IFS='|' read -r -a flags <<<"${mode#*:}"
    dir="$out/$name/$label"
    mkdir -p "$dir"
    if [[ $label == svg ]]; then
      flags=(--svg "$dir/pictures")
    fi
    set +e
    (cd "$root" && "$sim" "${flags[@]}" "$scenario") >"$dir/stdout" 2>"$dir/stderr"
    echo $? >"$dir/exit"
    set -e
    # The scenario's own path appears in error messages: kept relative. The
    # version line carries the build number and revision: replaced, so that
    # two commits compare.
    find "$dir" -type f ! -name exit -exec sed -i -E \
      -e "s|$root/||g" -e 's/\(([0-9]+), [0-9a-f]{7,40}\)/(BUILD, REVISION)/g' {} +
    count=$((count + 1))
  done
done
echo "$count runs kept in $out"
