#!/usr/bin/env bash
# Holds the layers apart: fails on an include that crosses them, naming the
# file, the line and the rule.
#   OrsolinCore/      includes nothing of the program, the platform or the tools
#   app/              includes the core and the port (platform/*.h), never a
#                     back end (platform/sim/, platform/macos/) nor the tools
#   platform/*.h|cpp  the port includes nothing above it and no back end
#   platform/sim/, platform/macos/
#                     a back end includes the port and itself, never the
#                     program, the tools or the other back end
# The one place where the program meets a back end is the entry point of
# the macOS bundle, platform/macos/main.mm, which builds the program on the
# back end: it alone may include app/Main.h.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

status=0
violation() {  # file line text rule
  echo "$1:$2: $3" >&2
  echo "    $4" >&2
  status=1
}

check() {  # file pattern-forbidden rule
  local file=$1 forbidden=$2 rule=$3
  while IFS=: read -r line text; do
    [ -n "$line" ] || continue
    if [ "$file" = "platform/macos/main.mm" ] && [[ $text =~ \"app/Main\.h\" ]]; then continue; fi
    violation "$file" "$line" "$text" "$rule"
  done < <(grep -nE "^[[:space:]]*#[[:space:]]*(include|import)[[:space:]]*\"($forbidden)" "$file" || true)
}

while read -r file; do
  case "$file" in
    OrsolinCore/*)
      check "$file" "app/|platform/|tools/" "the core includes nothing of the program, the platform or the tools" ;;
    app/*)
      check "$file" "platform/sim/|platform/macos/|tools/" "the program includes the port and the core, never a back end" ;;
    platform/sim/*)
      check "$file" "app/|tools/|platform/macos/" "a back end never includes the program, the tools or another back end" ;;
    platform/macos/*)
      check "$file" "app/|tools/|platform/sim/" "a back end never includes the program, the tools or another back end" ;;
    platform/*)
      check "$file" "app/|tools/|platform/sim/|platform/macos/" "the port includes nothing above it and no back end" ;;
  esac
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.mm' '*.c' '*.in')

if ((status)); then
  echo "check-includes: includes that cross the layers (see above)" >&2
  exit 1
fi
echo "check-includes: layers hold"
