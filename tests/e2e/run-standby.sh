#!/usr/bin/env bash
# Runs the built program on the X display given in DISPLAY (under Xvfb with
# openbox, through scripts/with-xvfb) and makes its window impossible to see
# in each way a user can: covered by another window, minimised, on another
# workspace. In each, the program must stand by (under 1 % of a core), and
# once the window can be seen again it must draw again (new frames arrive).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-standby.sh BUILD_DIR}
cd "$build"
out=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$out"

pid=
cover=
stop() {
  # Only the processes this script started, by their IDs.
  [ -n "$cover" ] && kill "$cover" 2>/dev/null || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap stop EXIT


# The run time of all the program's threads so far, in nanoseconds.
run_time() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{t += $1} END {printf "%.0f\n", t}'; }

# The program's CPU over `seconds`, in percent of one core.
cpu_over() {
  local before after
  before=$(run_time)
  sleep "$1"
  after=$(run_time)
  awk -v b="$before" -v a="$after" -v s="$1" 'BEGIN {printf "%.2f\n", (a - b) / (s * 1e7)}'
}

below() { awk -v v="$1" -v limit="$2" 'BEGIN {exit !(v < limit)}'; }

# Checks that the program draws: new frames reach its window. How much of
# the processor it gets says nothing of that on a loaded machine, and it may
# first be compiling its shaders, slowly: so, within 30 s.
draws() {
  frames_arrive "$window" 30 || fail "$1: no new frame reached the window in 30 s; it does not draw"
  echo "$1: drawing, $(cpu_over 1) % of a core"
}

# Checks that the program stands by in a state: once a second of it is quiet
# (the program has seen the change), three more must be.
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

# The ways of hiding the window and of showing it again.
cover_window() {
  xmessage -title cover "cover" 2>/dev/null &
  cover=$!
  wait_for 10 xdotool search --name "^cover$" || fail "no covering window"
  local id
  id=$(xdotool search --name "^cover$" | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # 100 pixels larger than the program's client area each way, centred on it.
  xdotool windowsize --sync "$id" $((WIDTH + 100)) $((HEIGHT + 100))
  xdotool windowmove --sync "$id" $((X - 50)) $((Y - 50)) windowraise "$id"
}
uncover_window() {
  kill "$cover"
  wait "$cover" 2>/dev/null || true
  cover=
}
minimise() { xdotool windowminimize --sync "$window"; }
restore() { xdotool windowactivate --sync "$window" 2>/dev/null; }
other_workspace() { xdotool set_desktop 1; }
this_workspace() { xdotool set_desktop 0; }

./korvex 2>"$out/standby-stderr.txt" &
pid=$!
window=$(window_of "$pid" 10) || fail "the window did not appear"
wait_for_picture "$window" "$out/standby.png" 30 || fail "no picture"
draws "visible"

# Each row: the state's name, how the user gets there, how back.
states=(
  "covered cover_window uncover_window"
  "minimised minimise restore"
  "on-another-workspace other_workspace this_workspace"
)
for row in "${states[@]}"; do
  read -r state hide show <<<"$row"
  "$hide"
  stands_by "$state"
  "$show"
  draws "$state, then seen again"
done

close_or_fail "$window"
echo "PASS: stands by while covered, minimised or on another workspace, and draws again after each"
