#!/usr/bin/env bash
# Sets up a fresh machine, builds the simulator and runs it on the demo
# scenario: demo.sh [orsolin-sim options...], e.g. demo.sh --json.
#
# Only orsolin-sim is built, in build/ and configured as build.sh configures
# it for a user (warnings are not errors: a newer compiler's new warning must
# not stop the demo), so that test.sh later carries on in the same directory;
# test.sh makes warnings errors, which recompiles what the demo compiled. What
# the script does and the build's progress go to stderr; stdout is the
# simulator's alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build
say() { printf '== %s\n' "$*" >&2; }

say "checking the Debian packages the build needs (missing ones are installed)"
"$root/scripts/bootstrap.sh"

say "configuring $dir"
# Passed every time: CMake keeps the value in its cache, and test.sh sets it ON.
cmake -S "$root" -B "$dir" -DORSOLIN_WERROR=OFF >/dev/null

if [ -x "$dir/bin/orsolin-sim" ]; then
  say "building orsolin-sim (only what changed)"
else
  say "building orsolin-sim (the first build takes a few minutes)"
fi
cmake --build "$dir" -j "$(nproc)" --target orsolin-sim >&2

say "running orsolin-sim examples/demo.json${*:+ $*}"
exec "$dir/bin/orsolin-sim" "$root/examples/demo.json" "$@"
