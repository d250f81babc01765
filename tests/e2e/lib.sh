# Shared by the scripts that drive the real program under Xvfb; sourced.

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
