#!/usr/bin/env bash
# The end-to-end lane on a Mac (docs/macos.md, "The end-to-end lane"): the
# real back end driven with real input against a stand-in reader, each
# scenario's outcome held against the simulated desktop's.
#
#   scripts/mac-lane.sh [--ci] [--out DIR] [SCENARIO...]
#
# Builds Orsolin.app, the stand-in reader and orsolin-lane in
# build-macos-lane/ (ORSOLIN_LANE on; see mac-bootstrap.sh), checks what the
# session grants (orsolin-lane preflight: preflight.json, reader-check.txt),
# plans the shipped examples (examples/*.json) and the lane's own scenarios
# (examples/lane/*.json) on the screens the preflight measured, plays every
# scenario the plan does not skip (only those named, when SCENARIO is given)
# and compares each with the simulated desktop's run. Everything it writes
# goes into DIR (default build-macos-lane/lane), with summary.md last.
#
# It installs nothing, registers no login item, keeps Orsolin's settings in
# a suite of their own (emptied before and after each scenario), and the
# stand-in unregisters itself when it ends. Quit JW Library first.
#
# --ci (a hosted runner only: CI=true and GITHUB_ACTIONS=true as well):
# where the runner is not trusted and SIP is off, an Accessibility row for
# the lane's own two programs is written into the system's permission
# database with sqlite3, as the runner images' own set-up writes theirs,
# and the output says so. Never on a person's Mac.
#
# Exit: 0 every scenario played had the same outcome, 1 a difference, 2 the
# lane itself failed (the build, the plan, a process that would not start),
# 3 not run (the session grants too little, JW Library is running, or the
# stand-in was not frontmost).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
say() { printf '== %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 2; }

ci=0
out=""
only=()
while (($#)); do
  case "$1" in
    --ci) ci=1 ;;
    --out)
      [ $# -ge 2 ] || die "--out needs a folder"
      out=$2
      shift
      ;;
    -h | --help)
      sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*) die "unknown option $1 (see $0 --help)" ;;
    *) only+=("$1") ;;
  esac
  shift
done
if ((ci)) && { [ "${CI:-}" != true ] || [ "${GITHUB_ACTIONS:-}" != true ]; }; then
  die "--ci is for a hosted runner only (CI=true and GITHUB_ACTIONS=true): on your own Mac run it without"
fi
ci_args=()
if ((ci)); then ci_args=(--ci); fi
[ "$(uname -s)" = Darwin ] || die "the lane runs on a Mac; on Linux the comparison's own tests run in scripts/test.sh"

build=$root/build-macos-lane
out=${out:-$build/lane}
app=$build/bin/Orsolin.app
stand_in="$build/bin/JW Library Stand-in.app"
lane=$build/bin/orsolin-lane

# An earlier run's folder is replaced; any other folder with something in it
# is left alone.
if [ -d "$out" ] && [ -n "$(ls -A "$out")" ] && [ ! -f "$out/summary.md" ] && [ ! -f "$out/preflight.json" ]; then
  die "$out holds something that is no earlier run of the lane: choose another folder with --out"
fi

# The lane's own build: warnings are errors, as in mac-test.sh.
ORSOLIN_MAC_BUILD=lane ORSOLIN_WERROR=ON "$root/scripts/mac-bootstrap.sh"
say "building Orsolin.app, the stand-in reader and orsolin-lane in $build"
cmake --build "$build" -j "$(sysctl -n hw.ncpu)" --target Orsolin orsolin-stand-in orsolin-lane
for built in "$app" "$stand_in" "$lane"; do
  [ -e "$built" ] || die "the build made no $built"
done

rm -rf "$out"
mkdir -p "$out/runs"
summary=$out/summary.md
note() {  # a line of the summary, also on the terminal
  printf '%s\n' "$*" | tee -a "$summary"
}
finish() {  # code headline
  {
    printf '\n**Mac lane: %s** (exit %s)\n' "$2" "$1"
  } >>"$summary"
  if ((ci)) && [ -n "${GITHUB_STEP_SUMMARY:-}" ]; then cat "$summary" >>"$GITHUB_STEP_SUMMARY"; fi
  say "$2 (summary: $summary)"
  exit "$1"
}
note "# The Mac lane on $(sw_vers -productName) $(sw_vers -productVersion) ($(uname -m))"
note ""

preflight() {
  "$lane" preflight --orsolin "$app" --stand-in "$stand_in" --out "$out" ${ci_args[@]+"${ci_args[@]}"}
}
preflight_field() {  # the value of a top-level field of preflight.json
  /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get(sys.argv[2]))' \
    "$out/preflight.json" "$1"
}

say "preflight: what this session grants"
code=0
preflight || code=$?
if ((code == 3 && ci)) && [ "$(preflight_field trusted)" = False ] && [ "$(preflight_field sip)" = disabled ]; then
  # A hosted runner whose agent is not trusted for these programs: the row
  # the images' own set-up writes for its tools, here for the lane's two,
  # by path. SIP is off, so the system's database may be written.
  database="/Library/Application Support/com.apple.TCC/TCC.db"
  now=$(date +%s)
  for client in "$lane" "$app/Contents/MacOS/Orsolin"; do
    note "- CI only: an Accessibility row for $client written into $database (SIP is off)"
    sudo /usr/bin/sqlite3 "$database" \
      "INSERT OR REPLACE INTO access (service, client, client_type, auth_value, auth_reason, auth_version, indirect_object_identifier, flags, last_modified) VALUES ('kTCCServiceAccessibility', '$client', 1, 2, 4, 1, 'UNUSED', 0, $now);"
  done
  say "preflight again, with the rows written"
  code=0
  preflight || code=$?
fi
[ -f "$out/preflight.json" ] || finish 2 "the preflight wrote no preflight.json (exit $code)"
note "## Preflight"
note ""
note "- status: $(preflight_field status) (trusted $(preflight_field trusted), post events $(preflight_field postEvents), listen events $(preflight_field listenEvents), SIP $(preflight_field sip))"
note "- screens: $(preflight_field screens)"
case "$code" in
  0) ;;
  3)
    /usr/bin/python3 -c 'import json, sys
for line in json.load(open(sys.argv[1]))["missing"]:
    print("- missing: " + line)' "$out/preflight.json" | tee -a "$summary"
    finish 3 "NOT RUN: the session grants too little (see the missing lines)"
    ;;
  *) finish 2 "the preflight failed (exit $code)" ;;
esac

say "planning the scenarios on the measured screens"
scenarios=("$root"/examples/*.json)
if compgen -G "$root/examples/lane/*.json" >/dev/null; then scenarios+=("$root"/examples/lane/*.json); fi
"$lane" plan --screens "$out/preflight.json" --out "$out/plan" "${scenarios[@]}" || finish 2 "the plan failed"

# name<TAB>skipped-reason (empty when it is played), one line each.
plan_lines=$(/usr/bin/python3 -c 'import json, sys
for s in json.load(open(sys.argv[1]))["scenarios"]:
    print(s["name"] + "\t" + (s.get("skipped") or ""))' "$out/plan/plan.json")

note ""
note "## Scenarios"
note ""
note "| scenario | outcome |"
note "|---|---|"
same=0 differ=0 notrun=0 broken=0
while IFS=$'\t' read -r name skipped; do
  [ -n "$name" ] || continue
  if ((${#only[@]})) && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  if [ -n "$skipped" ]; then
    note "| $name | skipped: $skipped |"
    continue
  fi
  say "running $name"
  code=0
  "$lane" run --plan "$out/plan/plan.json" --scenario "$name" --orsolin "$app" --stand-in "$stand_in" \
    --out "$out/runs" ${ci_args[@]+"${ci_args[@]}"} | tee "$out/runs/$name.run.txt" || code=$?
  case "$code" in
    0) ;;
    3)
      note "| $name | NOT RUN: $(tail -n 1 "$out/runs/$name.run.txt" | sed 's/^::[^:]*:://') |"
      notrun=$((notrun + 1))
      continue
      ;;
    *)
      note "| $name | the run failed (exit $code) |"
      broken=$((broken + 1))
      continue
      ;;
  esac
  code=0
  "$lane" compare --plan "$out/plan/plan.json" --scenario "$name" --stand-in "$out/runs/$name.stand-in.jsonl" \
    --runner "$out/runs/$name.runner.jsonl" --out "$out/runs/$name.comparison.json" >"$out/runs/$name.differences.txt" ||
    code=$?
  cat "$out/runs/$name.differences.txt"
  case "$code" in
    0)
      note "| $name | same outcome |"
      same=$((same + 1))
      ;;
    1)
      note "| $name | DIFFERS: $(wc -l <"$out/runs/$name.differences.txt" | tr -d ' ') difference(s), see $name.comparison.json |"
      differ=$((differ + 1))
      ;;
    3)
      note "| $name | NOT RUN (the comparison says so) |"
      notrun=$((notrun + 1))
      ;;
    *)
      note "| $name | the comparison failed (exit $code) |"
      broken=$((broken + 1))
      ;;
  esac
done <<<"$plan_lines"

counts="$same the same, $differ different, $notrun not run, $broken failed"
((differ == 0)) || finish 1 "DIFFERENCES: $counts"
((broken == 0)) || finish 2 "the lane failed: $counts"
((notrun == 0)) || finish 3 "NOT RUN in part: $counts"
((same > 0)) || finish 3 "NOT RUN: no scenario was played"
finish 0 "the same outcome: $counts"
