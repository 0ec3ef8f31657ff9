#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs the simulator on the demo scenario.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/bootstrap.sh"
"$root/scripts/build.sh" "$root/build" >/dev/null
exec "$root/build/bin/orsolin-sim" "$root/examples/demo.json" "$@"
