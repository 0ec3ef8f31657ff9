#!/usr/bin/env bash
# The set-up that mac-install.sh and mac-test.sh share: checks for Xcode's
# command-line tools and Homebrew, warns when the Xcode in use is older than
# the oldest the build is promised to (Xcode 16.0), installs the Homebrew
# formulae the build needs when they are missing, builds ICU for the
# deployment target (mac-icu.sh, cached in build-macos/icu/ for both builds)
# and configures the build folder.
#
# Environment:
#   ORSOLIN_MAC_BUILD      app, all or lane, required: what the build folder holds.
#                          app (mac-install.sh): build-macos-app/, only the
#                          program, configured with ORSOLIN_TESTS,
#                          ORSOLIN_BENCH and ORSOLIN_TOOLS off, so Homebrew is
#                          asked for CMake alone. all (mac-test.sh, CI):
#                          build-macos/, with the tests, the benchmarks and
#                          the tools, which need nlohmann-json, CLI11,
#                          GoogleTest and Google Benchmark. Two folders,
#                          because CMake keeps the options in its cache: one
#                          shared folder would flip between the two at every
#                          run and rebuild everything. lane (mac-lane.sh):
#                          build-macos-lane/, the program, the stand-in
#                          reader and orsolin-lane (ORSOLIN_LANE on), no tests
#                          or benchmarks; a third folder for the same reason.
#   ORSOLIN_WERROR         ON or OFF, required: whether compiler warnings are
#                          errors. Each calling script passes it, because CMake
#                          keeps the value in its cache: mac-test.sh (CI) ON,
#                          mac-install.sh OFF, so that a newer compiler's new
#                          warning never stops a user's install.
#   ORSOLIN_SIGN_IDENTITY  the code-signing identity the bundle is signed with
#                          after each build: a name or SHA-1 hash that
#                          `security find-identity -p codesigning` lists,
#                          e.g. "Apple Development: Jane Doe (AB12CD34EF");
#                          default "-", an ad hoc signature, which changes
#                          with every build (docs/macos.md says why that
#                          matters for the Accessibility permission).
#   ORSOLIN_CMAKE_ARGS     extra arguments for CMake's configure step, split at
#                          white space (no quoting), e.g.
#                          ORSOLIN_CMAKE_ARGS="-DCMAKE_OBJCXX_FLAGS=-Werror=unguarded-availability-new"
#                          (what CI passes). Cache values stay in build-macos/
#                          until changed; remove build-macos/ to start afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
say() { printf '== %s\n' "$*" >&2; }
warn() { printf 'warning: %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

case "${ORSOLIN_MAC_BUILD:-}" in
  app)
    dir=$root/build-macos-app
    formulae=(cmake)
    options=(-DORSOLIN_TESTS=OFF -DORSOLIN_BENCH=OFF -DORSOLIN_TOOLS=OFF)
    ;;
  all)
    dir=$root/build-macos
    formulae=(cmake nlohmann-json cli11 googletest google-benchmark)
    options=(-DORSOLIN_TESTS=ON -DORSOLIN_BENCH=ON -DORSOLIN_TOOLS=ON)
    ;;
  lane)
    dir=$root/build-macos-lane
    formulae=(cmake nlohmann-json cli11)
    options=(-DORSOLIN_TESTS=OFF -DORSOLIN_BENCH=OFF -DORSOLIN_TOOLS=ON -DORSOLIN_LANE=ON)
    ;;
  *) die "ORSOLIN_MAC_BUILD must be app, all or lane (mac-install.sh, mac-test.sh and mac-lane.sh set it)" ;;
esac

werror=${ORSOLIN_WERROR:-}
[ "$werror" = ON ] || [ "$werror" = OFF ] || die "ORSOLIN_WERROR must be ON or OFF (mac-test.sh and mac-install.sh set it)"

[ "$(uname -s)" = Darwin ] ||
  die "this script sets up a Mac; on Linux run scripts/demo.sh or scripts/test.sh"
xcode-select -p >/dev/null 2>&1 ||
  die "Xcode's command-line tools are missing: run 'xcode-select --install', then run this again"

# The oldest Xcode the build is promised to, and built and tested with (the
# macOS workflow's matrix): Xcode 16.0, which runs on macOS 14.5 or later.
# What counts is its SDK, macOS 15.0 (the command-line tools of the same
# version have it too). An older one may still build Orsolin, but nothing
# checks that it does.
oldest_xcode=16.0
oldest_sdk=15.0
sdk_number() {  # "15.4" -> 150400, the SDK's own encoding of its version
  local major minor
  IFS=. read -r major minor _ <<<"$1"
  echo $((10#${major:-0} * 10000 + 10#${minor:-0} * 100))
}
promise="Orsolin is built and tested with Xcode $oldest_xcode (macOS $oldest_sdk SDK; it runs on macOS 14.5 and later) or newer"
how="docs/macos.md, \"Build and install\", says how to choose another Xcode"
sdk=$(xcrun --sdk macosx --show-sdk-version 2>/dev/null || true)
xcode=$(xcodebuild -version 2>/dev/null | head -n 1 || true)
if [[ ! $sdk =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
  warn "the version of the macOS SDK in use could not be read (xcrun --show-sdk-version). $promise. $how."
elif (($(sdk_number "$sdk") < $(sdk_number "$oldest_sdk"))); then
  warn "the macOS SDK in use, $sdk (${xcode:-the command-line tools}), is older than Xcode $oldest_xcode's:" \
    "the build may fail. $promise. $how."
fi

# Homebrew's own directory is often not on the PATH of a fresh shell.
if ! command -v brew >/dev/null 2>&1; then
  for brew in /opt/homebrew/bin/brew /usr/local/bin/brew; do
    if [ -x "$brew" ]; then
      eval "$("$brew" shellenv)"
      break
    fi
  done
fi
command -v brew >/dev/null 2>&1 ||
  die "Homebrew is missing: install it as https://brew.sh describes, then run this again"

say "checking the Homebrew formulae the build needs: ${formulae[*]} (missing ones are installed)"
for formula in "${formulae[@]}"; do
  brew list --versions "$formula" >/dev/null 2>&1 || brew install "$formula"
done

# ICU from its source release, built for the deployment target; the build
# links its static archives, so the installed program needs nothing beyond
# the system at run time.
icu=$("$root/scripts/mac-icu.sh" "$root/build-macos/icu")
extra=()
read -r -a extra <<<"${ORSOLIN_CMAKE_ARGS:-}"

say "configuring $dir"
cmake -S "$root" -B "$dir" \
  -DICU_ROOT="$icu" \
  -DORSOLIN_WERROR="$werror" \
  -DORSOLIN_CODESIGN_IDENTITY="${ORSOLIN_SIGN_IDENTITY:--}" \
  "${options[@]}" \
  ${extra[@]+"${extra[@]}"} >/dev/null
