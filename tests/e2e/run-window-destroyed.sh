#!/usr/bin/env bash
# Runs the built program on the X display given in DISPLAY (under Xvfb with
# openbox, through scripts/with-xvfb), and once it draws, destroys its window
# as another X client would (xdotool windowclose: XDestroyWindow; it sends no
# keys). The window manager has the window reparented, as on a desktop. The
# program must end within 10 s with exit code 0 and say nothing of its own.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-window-destroyed.sh BUILD_DIR}
cd "$build"
out=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$out"

./korvex 2>"$out/destroyed-stderr.txt" &
pid=$!
window=$(window_of "$pid" 10) || fail "the window did not appear"
wait_for_picture "$window" "$out/destroyed.png" 30 || fail "no picture before the window was destroyed"
xdotool windowclose "$window" || fail "xdotool could not destroy the window"
if ! wait_for 10 bash -c "! kill -0 $pid"; then
  # A program stuck past its teardown would only take SIGTERM as a close.
  kill -KILL "$pid"
  fail "still running 10 s after its window was destroyed"
fi
code=0
wait "$pid" || code=$?
pid=
[ "$code" -eq 0 ] || fail "exit code $code after its window was destroyed"
! grep -q '^korvex: ' "$out/destroyed-stderr.txt" ||
  fail "it said: $(cat "$out/destroyed-stderr.txt")"
echo "PASS: the window destroyed by another client, and the program ended with exit code 0"
