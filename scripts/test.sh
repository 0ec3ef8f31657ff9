#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the whole test suite: the normal
# build, then again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the threaded tests under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/bootstrap.sh"

echo "== build and test (RelWithDebInfo)"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== build and test (address + undefined sanitizers)"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORSOLIN_SANITIZE=ON -DORSOLIN_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

echo "== build and test (thread sanitizer, threaded tests)"
cmake -S "$root" -B "$root/build-tsan" -DORSOLIN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DORSOLIN_TSAN=ON \
  -DORSOLIN_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target core_thread_tests
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L threads
