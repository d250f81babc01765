#!/usr/bin/env bash
# The shipped program holds none of the probe and nothing that only tests
# use: no probe:: symbol, and no function or writable variable of ours that
# the program never reaches from its entry (unreached.py, on the map of
# korvex-trimmed, the same program linked with what it never reaches left
# out). So that the check cannot pass by seeing nothing, the program's own
# symbols must be readable (wWinMain), and an executable of the layer's
# probed build must show the probe's hooks.
#   check-no-probe.sh PROGRAM PROBED_EXECUTABLE TRIMMED_MAP
set -euo pipefail
usage="usage: check-no-probe.sh PROGRAM PROBED_EXECUTABLE TRIMMED_MAP"
program=${1:?$usage}
probed=${2:?$usage}
trimmed_map=${3:?$usage}
here=$(cd "$(dirname "$0")" && pwd)

symbols() { nm -C "$1" 2>/dev/null || true; }
program_symbols=$(symbols "$program")
probed_symbols=$(symbols "$probed")

status=0
grep -q ' wWinMain' <<<"$program_symbols" || { echo "FAIL: no symbols readable in $program"; status=1; }
grep -q 'probe::hooks::' <<<"$probed_symbols" || { echo "FAIL: no probe hooks seen in $probed"; status=1; }

found=$(grep -F -- 'probe::' <<<"$program_symbols" || true)
if [ -n "$found" ]; then
  echo "FAIL: $program holds the probe:"
  head -n 5 <<<"$found"
  status=1
fi
if ! unreached=$(python3 "$here/unreached.py" "$trimmed_map" .); then
  echo "FAIL: $program holds what only tests use, or nothing does:"
  echo "$unreached"
  status=1
fi
[ "$status" -eq 0 ] && echo "no probe in $program"
exit "$status"
