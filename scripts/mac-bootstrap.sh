#!/usr/bin/env bash
# The set-up that mac-install.sh and mac-test.sh share: checks for Xcode's
# command-line tools and Homebrew, installs the Homebrew formulae the build
# needs when they are missing, builds ICU for the deployment target
# (mac-icu.sh, cached in build-macos/icu/) and configures build-macos/.
#
# Environment:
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
dir=$root/build-macos
say() { printf '== %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

werror=${ORSOLIN_WERROR:-}
[ "$werror" = ON ] || [ "$werror" = OFF ] || die "ORSOLIN_WERROR must be ON or OFF (mac-test.sh and mac-install.sh set it)"

[ "$(uname -s)" = Darwin ] ||
  die "this script sets up a Mac; on Linux run scripts/demo.sh or scripts/test.sh"
xcode-select -p >/dev/null 2>&1 ||
  die "Xcode's command-line tools are missing: run 'xcode-select --install', then run this again"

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

say "checking the Homebrew formulae the build needs (missing ones are installed)"
formulae=(cmake pkg-config nlohmann-json cli11 googletest google-benchmark)
for formula in "${formulae[@]}"; do
  brew list --versions "$formula" >/dev/null 2>&1 || brew install "$formula"
done

# ICU from its source release, built for the deployment target; the build
# links its static archives, so the installed program needs nothing beyond
# the system at run time.
icu=$("$root/scripts/mac-icu.sh" "$dir/icu")
extra=()
read -r -a extra <<<"${ORSOLIN_CMAKE_ARGS:-}"

say "configuring $dir"
cmake -S "$root" -B "$dir" \
  -DICU_ROOT="$icu" \
  -DORSOLIN_WERROR="$werror" \
  -DORSOLIN_CODESIGN_IDENTITY="${ORSOLIN_SIGN_IDENTITY:--}" \
  ${extra[@]+"${extra[@]}"} >/dev/null
