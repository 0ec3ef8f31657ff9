#!/usr/bin/env bash
# Installs the Debian packages a build needs, when they are missing (made for
# Debian 12 "bookworm"): bootstrap.sh [--tests]
#
# Without --tests, only what builds the program and the two tools
# (orsolin-sim, orsolin-link): demo.sh asks for no more. With --tests, the
# test toolchain as well, as test.sh needs it.
set -euo pipefail
# git gives the build stamp its source revision (the build goes on without).
packages=(cmake g++ make pkg-config libicu-dev nlohmann-json3-dev libcli11-dev git)
case "${1:-}" in
  "") ;;
  --tests)
    # GoogleTest and Google Benchmark for the tests and the benchmarks.
    # clang 16 with its libc++ builds the portable code once more the way
    # Apple's toolchain does; that build compiles GoogleTest from
    # googletest's sources. clang-format 16 checks the format (its output
    # differs between versions). libxml2 parses the simulator's SVG pictures
    # in the tests. rsvg-convert renders the application's icon for the
    # test that compares it with the committed PNGs (python3 compares them).
    # The scripts (the Mac ones cannot run here) are checked by shellcheck,
    # the workflows by action-validator, from npm (below).
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
               clang-16 libc++-16-dev libc++abi-16-dev googletest clang-format-16
               librsvg2-bin python3 shellcheck)
    # Node.js and npm from Debian, unless an npm is already there (a
    # Node.js of another source brings its own, which Debian's would clash
    # with).
    command -v npm >/dev/null || packages+=(nodejs npm)
    ;;
  *)
    echo "usage: $0 [--tests]" >&2
    exit 2
    ;;
esac
missing=()
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  # Not Debian: the build says what it cannot find.
  echo "no apt-get here: nothing is installed; the build's dependencies are in README.md (\"Without apt\")" >&2
else
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The workflows' validator, at the version package-lock.json pins, into
# tools/ci/node_modules (not committed); again only when the lock changed.
if [ "${1:-}" = --tests ]; then
  ci_tools=$(cd "$(dirname "$0")/../tools/ci" && pwd)
  if [ ! -x "$ci_tools/node_modules/.bin/action-validator" ] ||
    [ "$ci_tools/package-lock.json" -nt "$ci_tools/node_modules/.package-lock.json" ]; then
    command -v npm >/dev/null || { echo "npm is missing: install Node.js and npm, then run this again" >&2; exit 1; }
    echo "installing action-validator (npm ci in $ci_tools)" >&2
    (cd "$ci_tools" && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
