#!/usr/bin/env bash
# Configures and builds one configuration: build.sh [BUILD_DIR [extra cmake args...]]
#
# Compiler warnings are errors only with ORSOLIN_WERROR=ON in the environment,
# as test.sh (the CI command) sets it: a newer compiler's new warning must
# not stop a user's build. The value is passed at every configure, because
# CMake keeps it in the build directory's cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -DORSOLIN_WERROR="${ORSOLIN_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
