#!/usr/bin/env bash
# Sets up a fresh machine, builds the two tools and runs the simulator on the
# demo scenario: demo.sh [orsolin-sim options...], e.g. demo.sh --json.
#
# Only what the tools need is installed (bootstrap.sh without --tests), and
# only orsolin-sim and orsolin-link are built, in build/, configured as
# build.sh configures it for a user (warnings are not errors: a newer
# compiler's new warning must not stop the demo) and without the tests and
# benchmarks, whose libraries the demo does not install. test.sh later
# carries on in the same directory, turning both on and warnings into
# errors, which recompiles what the demo compiled. What the script does and
# the build's progress go to stderr; stdout is the simulator's alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build
say() { printf '== %s\n' "$*" >&2; }

say "checking the Debian packages the build needs (missing ones are installed)"
"$root/scripts/bootstrap.sh"

say "configuring $dir"
# Passed every time: CMake keeps the values in its cache, and test.sh sets
# them the other way.
cmake -S "$root" -B "$dir" -DORSOLIN_WERROR=OFF -DORSOLIN_TESTS=OFF -DORSOLIN_BENCH=OFF >/dev/null

if [ -x "$dir/bin/orsolin-sim" ] && [ -x "$dir/bin/orsolin-link" ]; then
  say "building orsolin-sim and orsolin-link (only what changed)"
else
  say "building orsolin-sim and orsolin-link (the first build takes a few minutes)"
fi
cmake --build "$dir" -j "$(nproc)" --target orsolin-sim orsolin-link >&2

say "running orsolin-sim examples/demo.json${*:+ $*}"
exec "$dir/bin/orsolin-sim" "$root/examples/demo.json" "$@"
