#!/usr/bin/env bash
# Builds ICU on a Mac from its source release, for the oldest macOS Orsolin
# runs on, as static archives whose data holds only what the core uses, and
# prints the install prefix for -DICU_ROOT: mac-icu.sh CACHE_DIR
#
# Why not Homebrew's icu4c: its archives are built for the build machine's
# macOS, and linked into an app that declares macOS 13.0 they would need a
# newer one (the linker only warns). The full ICU data also weighs tens of
# megabytes, of which the core reads a few hundred kilobytes.
#
# What the core uses (OrsolinCore/): regular expressions and character
# properties (their data is compiled into ICU's code), NFC normalisation, and
# character (grapheme) break iteration with the root locale. The data filter,
# scripts/icu-data-filter.json, keeps the character break rules and the break
# iterator's locale tree, the NFC data and the converter aliases, limited to
# the languages of the seven Bible languages; everything else is left out.
# A filter that drops something the core needs shows as a failing core test
# in the Mac build (scripts/mac-test.sh), never on Linux, which uses Debian's
# full ICU.
#
# The build is cached in CACHE_DIR, under a name made of the ICU version, the
# deployment target and a hash of this script and the filter: changing any of
# them builds afresh (a few minutes), anything else reuses the build.
# The archives are checked against their published SHA-256 before use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${1:?usage: mac-icu.sh CACHE_DIR}
say() { printf '== %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

[ "$(uname -s)" = Darwin ] || die "this script builds ICU for a Mac; on Linux the build uses Debian's ICU"

version=77.1
release=https://github.com/unicode-org/icu/releases/download/release-77-1
# The code, with a prebuilt full data file only; and the data's sources,
# which the filter needs (ICU's user guide, "ICU Data Build Tool").
source_archive=icu4c-77_1-src.tgz
source_sha256=588e431f77327c39031ffbb8843c0e3bc122c211374485fa87dc5f3faff24061
data_archive=icu4c-77_1-data.zip
data_sha256=1e08bfafa442260ccabf9a872d4eab12de813d42b90769df056bab032b37e1d3
# The same as CMAKE_OSX_DEPLOYMENT_TARGET in CMakeLists.txt.
deployment_target=13.0
filter=$root/scripts/icu-data-filter.json

key=$(cat "$0" "$filter" | shasum -a 256 | cut -c1-12)
prefix=$cache/icu-$version-macos$deployment_target-$key
if [ -f "$prefix/.complete" ]; then
  say "ICU $version for macOS $deployment_target: cached in $prefix"
  echo "$prefix"
  exit 0
fi

downloads=$cache/downloads
fetch() {  # archive sha256
  local file=$downloads/$1
  if [ ! -f "$file" ] || ! echo "$2  $file" | shasum -a 256 -c - >/dev/null 2>&1; then
    say "downloading $1"
    mkdir -p "$downloads"
    curl -fsSL --retry 3 -o "$file.part" "$release/$1"
    echo "$2  $file.part" | shasum -a 256 -c - >/dev/null ||
      die "$1 does not have the published SHA-256 $2"
    mv "$file.part" "$file"
  fi
}
fetch "$source_archive" "$source_sha256"
fetch "$data_archive" "$data_sha256"

work=$cache/work
rm -rf "$work" "$prefix"
mkdir -p "$work"
tar -xzf "$downloads/$source_archive" -C "$work"
# The data's sources replace the prebuilt data file, which the filter
# cannot cut.
rm -rf "$work/icu/source/data"
unzip -q "$downloads/$data_archive" -d "$work/icu/source"
[ -d "$work/icu/source/data/in" ] || die "$data_archive did not unpack into icu/source/data"
rm -f "$work/icu/source/data/in"/icudt*.dat

say "building ICU $version for macOS $deployment_target (static, filtered data; a few minutes)"
cd "$work/icu/source"
export MACOSX_DEPLOYMENT_TARGET=$deployment_target
export ICU_DATA_FILTER_FILE=$filter
flags="-O2 -mmacosx-version-min=$deployment_target"
CFLAGS="$flags" CXXFLAGS="$flags" ./runConfigureICU MacOSX --prefix="$prefix" \
  --enable-static --disable-shared --with-data-packaging=static \
  --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex >&2
make -j "$(sysctl -n hw.ncpu)" >&2
make install >&2
touch "$prefix/.complete"
cd "$root"
rm -rf "$work"
say "ICU $version installed in $prefix ($(du -sh "$prefix/lib/libicudata.a" | cut -f1) of data)"
echo "$prefix"
