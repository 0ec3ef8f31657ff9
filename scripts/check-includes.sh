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
#   tools/scenario/   the scenario model includes the port (platform/*.h) and
#                     itself: nothing of a back end, the program or the tools
#                     that play a scenario, so that each of them can read it
# The one place where the program meets a back end is the entry point of
# the macOS bundle, platform/macos/main.mm, which builds the program on the
# back end: it alone may include app/Main.h.
#
# Inside platform/sim the parts include one way: no two of them include each
# other's header (A.h or A.cpp including B.h while B.h or B.cpp includes A.h),
# except the pairs in sim_ties_allowed below, each with its reason in the
# headers. `scripts/check-includes.sh --sim-ties` lists the ties there are.
# Some parts may include only the ones listed in sim_rules below (the leaves,
# the tree, the shared state), and no part includes the façade SimDesktop.h.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Two-way ties allowed inside platform/sim ("A B", A before B).
sim_ties_allowed=(
  "SimApp SimContext"  # the context runs and ends the applications; they live on its clock and timeline
  "SimApp SimNote"     # a note is part of its application: the application holds the note's Edit button
)

# What some parts of platform/sim may include of the others:
# "name|parts|what they may include|rule" (a part may always include its own
# header; the façade's header is for the façade, the tools and the tests).
sim_leaves="SimTime SimTimer SimText RecordKinds SimFaults SimElementHandle"
sim_rules=(
  "leaves|$sim_leaves|$sim_leaves|time, timer, texts, record kinds, faults and element handles know nothing above them"
  "tree|SimNode SimValues|$sim_leaves SimNode SimContext|the tree knows no application, note or interface: it tells the context"
  "context|SimContext|$sim_leaves SimApp SimMainQueue SimOptions SimRecorder|the shared state includes what it holds and the applications, no other part"
)

# Prints "A B" for each pair of platform/sim classes whose files include each
# other's header.
sim_ties() {
  local edges
  edges=$(for f in platform/sim/*.h platform/sim/*.cpp; do
    local base
    base=$(basename "${f%.*}")
    grep -oE '^#include "platform/sim/[A-Za-z0-9]+\.h"' "$f" | sed -E "s|.*/([A-Za-z0-9]+)\.h\"|$base \1|" |
      awk '$1 != $2'
  done | sort -u)
  join <(echo "$edges" | awk '$1 < $2 {print $1 "_" $2}' | sort) \
    <(echo "$edges" | awk '$1 > $2 {print $2 "_" $1}' | sort) | tr _ ' '
}

if [ "${1:-}" = "--sim-ties" ]; then
  sim_ties
  exit 0
fi

status=0
violation() {  # file line text rule
  echo "$1:$2: $3" >&2
  echo "    $4" >&2
  status=1
}

check() {  # file pattern-forbidden rule [pattern-allowed-within-the-forbidden]
  local file=$1 forbidden=$2 rule=$3 allowed=${4:-}
  while IFS=: read -r line text; do
    [ -n "$line" ] || continue
    if [ "$file" = "platform/macos/main.mm" ] && [[ $text =~ \"app/Main\.h\" ]]; then continue; fi
    if [ -n "$allowed" ] && [[ $text =~ \"($allowed) ]]; then continue; fi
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
    tools/scenario/*)
      check "$file" "app/|platform/sim/|platform/macos/|tools/" \
        "the scenario model includes the port and itself, never a back end, the program or another tool" "tools/scenario/" ;;
  esac
done < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.mm' '*.c' '*.in')

while read -r a b; do
  [ -n "$a" ] || continue
  allowed=0
  for pair in "${sim_ties_allowed[@]}"; do
    [ "$pair" = "$a $b" ] && allowed=1
  done
  if ((!allowed)); then
    echo "platform/sim/$a and platform/sim/$b include each other's header" >&2
    echo "    the simulator's parts include one way (see sim_ties_allowed)" >&2
    status=1
  fi
done < <(sim_ties)

for rule in "${sim_rules[@]}"; do
  IFS='|' read -r _ parts allowed text <<<"$rule"
  for part in $parts; do
    for f in platform/sim/"$part".h platform/sim/"$part".cpp; do
      [ -f "$f" ] || continue
      while IFS=: read -r line inc; do
        [ -n "$line" ] || continue
        name=$(sed -E 's|.*platform/sim/([A-Za-z0-9]+)\.h".*|\1|' <<<"$inc")
        [ "$name" = "$part" ] && continue
        [[ " $allowed " == *" $name "* ]] || violation "$f" "$line" "$inc" "$text"
      done < <(grep -nE '^#include "platform/sim/[A-Za-z0-9]+\.h"' "$f" || true)
    done
  done
done
while IFS=: read -r f line inc; do
  [ "$f" = platform/sim/SimDesktop.cpp ] || violation "$f" "$line" "$inc" "no part of the simulator includes the façade that builds them"
done < <(grep -nE '^#include "platform/sim/SimDesktop\.h"' platform/sim/*.h platform/sim/*.cpp || true)

if ((status)); then
  echo "check-includes: includes that cross the layers (see above)" >&2
  exit 1
fi
echo "check-includes: layers hold"
