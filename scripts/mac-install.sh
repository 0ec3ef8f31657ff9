#!/usr/bin/env bash
# Builds Orsolin on a Mac and installs it into ~/Applications/Orsolin.app.
#
# Installs what is missing with Homebrew and configures build-macos/ (see
# mac-bootstrap.sh for ORSOLIN_SIGN_IDENTITY and ORSOLIN_CMAKE_ARGS), warning
# when the Xcode in use is older than Xcode 16.0, the oldest promised, builds
# the Orsolin bundle, quits a running Orsolin, replaces the installed copy
# and says what to do next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-macos
app=$dir/bin/Orsolin.app
dest=$HOME/Applications/Orsolin.app
identity=${ORSOLIN_SIGN_IDENTITY:--}
say() { printf '== %s\n' "$*" >&2; }

# A user's build: a newer compiler's new warning must not stop it.
ORSOLIN_WERROR=OFF "$root/scripts/mac-bootstrap.sh"

say "building the Orsolin bundle (the first build takes a few minutes)"
cmake --build "$dir" -j "$(sysctl -n hw.ncpu)" --target Orsolin

# Quit terminates the program at once, and so does SIGTERM: it keeps no
# state that an orderly shutdown would save.
pids=$(pgrep -x -u "$(id -u)" Orsolin || true)
if [ -n "$pids" ]; then
  say "quitting the running Orsolin"
  # shellcheck disable=SC2086 # one argument per process id
  kill $pids 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pgrep -x -u "$(id -u)" Orsolin >/dev/null || break
    sleep 0.5
  done
fi

say "installing $dest"
mkdir -p "$(dirname "$dest")"
rm -rf "$dest"
ditto "$app" "$dest"

cat <<EOF

Orsolin is installed in $dest.

Next:
  1. Start it:  open "$dest"
     It shows a link symbol in the menu bar and no Dock icon; at its first
     launch it also adds itself to the login items.
  2. Grant the Accessibility permission when macOS asks, or choose
     "Grant Accessibility…" in its menu: System Settings > Privacy & Security
     > Accessibility, switch Orsolin on. Orsolin checks once a second and
     starts by itself; its menu then reads "Option-click links in JW Library".
EOF
if [ "$identity" = "-" ]; then
  cat <<EOF
  3. This build is signed ad hoc, and an ad hoc signature changes with every
     build. After installing a rebuild, the old grant no longer applies, even
     when System Settings still shows the switch on. Reset it and grant again:
       tccutil reset Accessibility org.orsolin.Orsolin
     Signing with one stable identity keeps the grant across rebuilds:
       ORSOLIN_SIGN_IDENTITY="Apple Development: …" $0
     (docs/macos.md says how to get one).
EOF
else
  cat <<EOF
  3. This build is signed with "$identity". The grant stays valid across
     rebuilds signed with the same identity. If Orsolin was granted under
     another signature before (an ad hoc one, say), reset and grant again:
       tccutil reset Accessibility org.orsolin.Orsolin
EOF
fi
