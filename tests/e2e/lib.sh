# Shared by the scripts that drive the real program under Xvfb; sourced.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/window.sh"

# Stops the program this script started (its ID in $pid), says why, exits 1.
fail() {
  echo "FAIL: $*"
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: until COMMAND succeeds, for at most SECONDS.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq 1 $((limit * 10))); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# close_or_fail WINDOW: closes the program (its ID in $pid) with Esc, as a
# user does, and fails unless it ends with exit code 0.
close_or_fail() {
  close_with_esc "$1" "$pid" 10 || fail "the program did not close on Esc"
  pid=
  [ "$closed_code" -eq 0 ] || fail "exit code $closed_code after Esc"
}
