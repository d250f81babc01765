#!/usr/bin/env bash
# Runs the built program as a user would, on the X display given in DISPLAY
# (under Xvfb with openbox, through scripts/with-xvfb): from the build folder,
# so that "..\misc\D3D11Korvex.sh" resolves. Checks its picture, presses F2,
# resizes (also to the widest window X allows), minimises and restores the
# window, presses Esc, and checks that the program ends with exit code 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-korvex.sh BUILD_DIR}
cd "$build"
shot_dir=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$shot_dir"

# The window's geometry as WIDTHxHEIGHT, from xdotool.
window_size() {
  xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w "x" h}'
}

./korvex 2>"$shot_dir/stderr.txt" &
pid=$!

window=$(window_of "$pid" 10) || fail "the window did not appear"
size=$(window_size)
[ "$size" = "640x480" ] || fail "the client area is $size, not 640x480"
# The first compile may be slow on a loaded machine, hence the long wait.
wait_for_picture "$window" "$shot_dir/start.png" 30 ||
  fail "no picture: the clear colour in the corners and the cube in the middle (see start.png)"

press_keys "$window" F2 || fail "could not press F2"
# Events arrive in order: a picture at the new size shows that the program
# also took the F2 before it, and lived on.
xdotool windowsize --sync "$window" 800 600 || true
wait_for 5 test "$(window_size)" = "800x600" || fail "the window did not take the size 800x600"
wait_for_picture "$window" "$shot_dir/resized.png" 10 ||
  fail "after F2 and a resize to 800x600 the picture does not fill the window (see resized.png)"

# A window wider than the X server's largest (32767) is wider than any back
# buffer: the window takes the largest back buffer's width instead (as it
# would its height), and the program lives on and draws once the window is
# small again. NOTE: 600 high, so that a run costs little memory; the same
# width at 32767 high crashed llvmpipe in the swap.
xdotool windowsize --sync "$window" 32767 600 || true
wait_for 5 test "$(window_size)" != "800x600" || fail "the window did not take a new size"
size=$(window_size)
[ "$size" = "16384x600" ] || fail "the window took ${size:-no size (it is gone)}, not 16384x600"
xdotool windowsize --sync "$window" 800 600 || true
wait_for 5 test "$(window_size)" = "800x600" || fail "the window did not take the size 800x600 again"
wait_for_picture "$window" "$shot_dir/shrunk.png" 30 ||
  fail "after the widest window no picture at 800x600 (see shrunk.png)"

xdotool windowminimize --sync "$window" || fail "could not minimise the window"
# NOTE: while no window is active, xdotool's wait for the activation prints a
# failed read of _NET_ACTIVE_WINDOW and goes on waiting; its status tells.
xdotool windowactivate --sync "$window" 2>/dev/null || fail "could not restore the window"
wait_for_picture "$window" "$shot_dir/restored.png" 10 ||
  fail "after minimising and restoring no picture (see restored.png)"

close_or_fail "$window"
echo "PASS: window, picture, F2, resize, the widest window, minimise/restore and Esc; exit code 0"
