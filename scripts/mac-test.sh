#!/usr/bin/env bash
# Builds everything on a Mac in build-macos/ (the installed app is built apart,
# in build-macos-app/, by mac-install.sh) and runs the whole test suite,
# the backend's own tests (label "macos") included; those need a logged-in
# session and no permission beyond it. The same command CI runs. The real
# back end driven end to end, with the permissions hosted runners grant, is
# mac-lane.sh.
#
# Installs what is missing with Homebrew and configures build-macos/ first
# (see mac-bootstrap.sh for ORSOLIN_SIGN_IDENTITY and ORSOLIN_CMAKE_ARGS),
# warning when the Xcode in use is older than Xcode 16.0, the oldest
# promised.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-macos
say() { printf '== %s\n' "$*" >&2; }

# CI: a warning is an error here.
ORSOLIN_MAC_BUILD=all ORSOLIN_WERROR=ON "$root/scripts/mac-bootstrap.sh"
"$root/scripts/check-includes.sh"
jobs=$(sysctl -n hw.ncpu)

say "building everything in $dir"
cmake --build "$dir" -j "$jobs"

say "running the tests"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
