#!/usr/bin/env bash
# Runs the built program natively on Wayland, on the weston that
# scripts/with-weston starts nested in Xvfb, and puts its window on the
# workspace that is not shown, as a user does with Super+F2. Wayland never
# tells a client so, but weston stops answering the window's frame callbacks:
# the program must stand by (under 1 % of a core), and once its workspace is
# shown again (Super+F1) it must draw again. Esc closes it with 0, and it
# has written nothing on stderr.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-standby-wayland.sh BUILD_DIR}
: "${WESTON_WINDOW:?run under scripts/with-weston}"
cd "$build"
out=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$out"

pid=
stop() {
  # Only the process this script started, by its ID.
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
}
trap stop EXIT

# shows_program FILE: saves weston's output to FILE and succeeds while the
# program's clear colour covers a tenth of it or more: its window is shown.
shows_program() {
  import -window "$WESTON_WINDOW" "$1" 2>/dev/null || return 1
  local share
  share=$("$convert" "$1" -fuzz 2% -fill white -opaque "rgb(0,32,77)" -fill black +opaque white \
    -format "%[fx:mean]" info:)
  awk -v s="$share" 'BEGIN {exit !(s >= 0.1)}'
}
hides_program() { ! shows_program "$1"; }

SDL_VIDEODRIVER=wayland ./korvex 2>"$out/standby-wayland-stderr.txt" &
pid=$!
wait_until 30 shows_program "$out/standby-wayland.png" || fail "the window did not show on weston"
draws "$WESTON_WINDOW" "visible"

press_keys "$WESTON_WINDOW" super+F2
wait_until 10 hides_program "$out/standby-wayland-hidden.png" ||
  fail "the window is still shown after Super+F2"
stands_by "on-another-workspace"

press_keys "$WESTON_WINDOW" super+F1
wait_until 10 shows_program "$out/standby-wayland.png" ||
  fail "the window is not shown again after Super+F1"
draws "$WESTON_WINDOW" "on-another-workspace, then seen again"

close_or_fail "$WESTON_WINDOW"
# A healthy run on Wayland says nothing: no xkbcommon line about X's Compose
# file, no libdecor line about a missing plugin.
[ ! -s "$out/standby-wayland-stderr.txt" ] ||
  fail "the program wrote on Wayland: $(head -n 3 "$out/standby-wayland-stderr.txt")"
echo "PASS: on Wayland, stands by on another workspace and draws again on its own, silently"
