#!/usr/bin/env bash
# Sets up a fresh machine, checks that no include crosses the layers and that
# the sources are formatted, builds, and runs the whole test suite: the normal
# build, then again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests and the settings file's lock waiters under ThreadSanitizer,
# and everything once more with clang and libc++.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# The CI command: every build here treats warnings as errors (build.sh reads
# this). The user's own commands, demo.sh and build.sh, do not.
export ORSOLIN_WERROR=ON
"$root/scripts/bootstrap.sh" --tests

echo "== the layers' includes and the format"
"$root/scripts/check-includes.sh"
"$root/scripts/check-format.sh"

echo "== shellcheck of the scripts (the Mac ones cannot run here)"
shellcheck "$root"/scripts/*.sh

# The pinned validator that bootstrap.sh installed into tools/ci/.
echo "== action-validator of the workflows"
for workflow in "$root"/.github/workflows/*.yml; do
  "$root/tools/ci/node_modules/.bin/action-validator" "$workflow"
done

# Every ctest below fails when it finds no tests: a build directory
# configured without them (as demo.sh configures build/) can never pass by
# running none.
echo "== build and test (RelWithDebInfo)"
# The tests and benchmarks explicitly: CMake keeps the values in its cache,
# and demo.sh turns both off in the same build/.
"$root/scripts/build.sh" "$root/build" -DORSOLIN_TESTS=ON -DORSOLIN_BENCH=ON
ctest --test-dir "$root/build" --no-tests=error --output-on-failure -j "$jobs"

echo "== build and test (address + undefined sanitizers)"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DORSOLIN_SANITIZE=ON -DORSOLIN_TESTS=ON \
  -DORSOLIN_BENCH=OFF
# The syntax check of the macOS back end compiles nothing of this build: it
# ran in the first pass.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --no-tests=error --output-on-failure -j "$jobs" -LE macos-syntax

echo "== build and test (thread sanitizer, threaded tests and the settings file's lock waiters)"
cmake -S "$root" -B "$root/build-tsan" -DORSOLIN_WERROR="$ORSOLIN_WERROR" -DCMAKE_BUILD_TYPE=Debug -DORSOLIN_TSAN=ON \
  -DORSOLIN_TESTS=ON -DORSOLIN_BENCH=OFF >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target core_thread_tests platform_tests
ctest --test-dir "$root/build-tsan" --no-tests=error --output-on-failure -j "$jobs" -L threads
# The settings file's saves hand a held lock to a waiter thread.
ctest --test-dir "$root/build-tsan" --no-tests=error --output-on-failure -j "$jobs" -R '^DefaultsFile'

echo "== build and test (clang 16 + libc++)"
# Apple's toolchain is clang with libc++: nothing that only GCC or libstdc++
# accepts may reach the program. Debian's GoogleTest and benchmark libraries
# are built against libstdc++, so GoogleTest is compiled from its sources here
# and the benchmarks are left out. libc++ leaves out the headers its own
# headers need only for older code (newer libc++ no longer includes them, so a
# missing #include shows here), and checks its preconditions (indexes, empty
# containers) at run time. Debug: the check is about the compiler and the
# library, and unoptimised code builds in half the time. The syntax check of
# the macOS back end does not depend on the configuration and ran above.
"$root/scripts/build.sh" "$root/build-libcxx" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-16 \
  -DCMAKE_CXX_FLAGS="-stdlib=libc++ -D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES -D_LIBCPP_ENABLE_ASSERTIONS=1" \
  -DORSOLIN_GTEST_FROM_SOURCE=ON -DORSOLIN_TESTS=ON -DORSOLIN_BENCH=OFF
ctest --test-dir "$root/build-libcxx" --no-tests=error --output-on-failure -j "$jobs" -LE macos-syntax
