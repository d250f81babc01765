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

# The run time of all the program's threads (its ID in $pid) so far, in nanoseconds.
run_time() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%.0f\n", t}'; }

# cpu_over SECONDS: the program's CPU over SECONDS, in percent of one core.
cpu_over() {
  local before after
  before=$(run_time)
  sleep "$1"
  after=$(run_time)
  awk -v b="$before" -v a="$after" -v s="$1" 'BEGIN {printf "%.2f\n", (a - b) / (s * 1e7)}'
}

below() { awk -v v="$1" -v limit="$2" 'BEGIN {exit !(v < limit)}'; }

# draws WINDOW STATE: checks that the program draws: new frames reach WINDOW.
# How much of the processor it gets says nothing of that on a loaded machine,
# and it may first be compiling its shaders, slowly: so, within 30 s.
draws() {
  frames_arrive "$1" 30 || fail "$2: no new frame reached the window in 30 s; it does not draw"
  echo "$2: drawing, $(cpu_over 1) % of a core"
}

# stands_by STATE: checks that the program stands by (under 1 % of a core):
# once a second of it is quiet (the program has seen the change), three more
# must be.
stands_by() {
  local cpu
  for _ in $(seq 15); do
    cpu=$(cpu_over 1)
    below "$cpu" 1 && break
  done
  cpu=$(cpu_over 3)
  kill -0 "$pid" || fail "$1: the program ended"
  below "$cpu" 1 || fail "$1: the program takes $cpu % of a core; it does not stand by"
  echo "$1: standing by, $cpu % of a core"
}
