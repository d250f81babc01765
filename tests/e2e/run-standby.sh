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
draws "$window" "visible"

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
  draws "$window" "$state, then seen again"
done

close_or_fail "$window"
echo "PASS: stands by while covered, minimised or on another workspace, and draws again after each"
