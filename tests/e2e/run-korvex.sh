#!/usr/bin/env bash
# Runs the built program as a user would, on the X display given in DISPLAY
# (under Xvfb with openbox, through scripts/with-xvfb): from the build folder,
# so that "..\misc\D3D11Korvex.sh" resolves. Takes a screenshot, presses F2,
# resizes, minimises and restores the window, presses Esc, and checks that the
# program ends with exit code 0.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-korvex.sh BUILD_DIR}
cd "$build"
# NOTE: name ImageMagick by its full path; another "convert" may come first on PATH.
convert=/usr/bin/convert
shot_dir=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$shot_dir"


# The window's geometry as WIDTHxHEIGHT, from xdotool.
window_size() {
  xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w "x" h}'
}

./korvex 2>"$shot_dir/stderr.txt" &
pid=$!

wait_for 10 xdotool search --name "^Direct3D 11 Korvex$" || fail "the window did not appear"
window=$(xdotool search --name "^Direct3D 11 Korvex$" | head -n1)
sleep 1
kill -0 "$pid" || fail "the program ended early"

size=$(window_size)
[ "$size" = "640x480" ] || fail "the client area is $size, not 640x480"

import -window "$window" "$shot_dir/start.png"
# The corner shows the clear colour (0, 0.125, 0.3) = (0, 32, 77) in 8 bits.
corner=$("$convert" "$shot_dir/start.png" -format '%[fx:int(255*p{2,2}.r)],%[fx:int(255*p{2,2}.g)],%[fx:int(255*p{2,2}.b)]' info:)
case "$corner" in
  0,3[12],7[67]) ;;
  *) fail "the corner is ($corner), not the clear colour" ;;
esac
# The middle shows the cube: not the clear colour.
middle=$("$convert" "$shot_dir/start.png" -format '%[fx:int(255*p{320,240}.r)],%[fx:int(255*p{320,240}.g)],%[fx:int(255*p{320,240}.b)]' info:)
[ "$middle" != "$corner" ] || fail "no cube in the middle of the window"

xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" F2
sleep 0.3
kill -0 "$pid" || fail "the program ended after F2"

xdotool windowsize --sync "$window" 800 600 || true
wait_for 5 test "$(window_size)" = "800x600" || fail "the window did not take the size 800x600"
sleep 0.5
import -window "$window" "$shot_dir/resized.png"
kill -0 "$pid" || fail "the program ended after a resize"
# The picture fills the larger window: its far corner shows the clear colour too.
far=$("$convert" "$shot_dir/resized.png" -format '%[fx:int(255*p{797,597}.r)],%[fx:int(255*p{797,597}.g)],%[fx:int(255*p{797,597}.b)]' info:)
case "$far" in
  0,3[12],7[67]) ;;
  *) fail "after the resize the far corner is ($far), not the clear colour" ;;
esac

xdotool windowminimize --sync "$window" || fail "could not minimise the window"
sleep 0.5
kill -0 "$pid" || fail "the program ended while minimised"
xdotool windowmap --sync "$window" 2>/dev/null || xdotool windowactivate --sync "$window" || true
sleep 0.5
kill -0 "$pid" || fail "the program ended after a restore"
import -window "$window" "$shot_dir/restored.png"

xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Escape
wait_for 5 bash -c "! kill -0 $pid" || fail "the program did not close on Esc"
code=0
wait "$pid" || code=$?
[ "$code" -eq 0 ] || fail "exit code $code after Esc"
echo "PASS: window, picture, F2, resize, minimise/restore and Esc; exit code 0"
