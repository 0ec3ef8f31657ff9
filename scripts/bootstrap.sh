#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
set -euo pipefail
# clang 16 with its libc++ builds the portable code once more the way Apple's
# toolchain does; that build compiles GoogleTest from googletest's sources.
# clang-format 16 checks the format (its output differs between versions).
# libxml2 parses the simulator's SVG pictures in the tests.
packages=(cmake g++ make pkg-config libicu-dev nlohmann-json3-dev libcli11-dev
          libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev git
          clang-16 libc++-16-dev libc++abi-16-dev googletest clang-format-16)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
