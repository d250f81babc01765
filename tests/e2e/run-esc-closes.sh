#!/usr/bin/env bash
# Starts the built program 20 times in a row on one X display (given in
# DISPLAY, through scripts/with-xvfb), and closes each with Esc the way every
# script here does. Each run must end with exit code 0 and leave no key held
# in the server: a held Esc reaches the next program as a fresh press.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
build=${1:?usage: run-esc-closes.sh BUILD_DIR}
runs=${2:-20}
cd "$build"
out=${KORVEX_E2E_OUT:-$PWD/e2e}
mkdir -p "$out"

for run in $(seq "$runs"); do
  ./korvex 2>"$out/esc-stderr.txt" &
  pid=$!
  window=$(window_of "$pid" 10) || fail "run $run: the window did not appear"
  # Drawing, so that Esc comes to a program past its start-up.
  wait_for_picture "$window" "$out/esc.png" 30 || fail "run $run: no picture"
  close_or_fail "$window"
  held=$("$xkeys" held 2>&1) || fail "run $run: $held"
done
echo "PASS: $runs runs on one display, each closed by Esc with exit code 0 and no key left held"
