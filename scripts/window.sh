# The program's window on an X display, as the scripts that drive it see it:
# finding it, reading its picture and closing it with Esc. Sourced; needs
# xdotool, ImageMagick and scripts/xkeys. Each wait is on the state the next
# step needs, never on a fixed time.

window_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
xkeys=$window_lib_dir/xkeys
# NOTE: name ImageMagick by its full path; another "convert" may come first on PATH.
convert=/usr/bin/convert

# running PID: the process lives. One that has ended but is not yet reaped
# (a zombie: its parent is busy, as a test that calls this waits) does not.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}

# window_of PID SECONDS: prints the ID of the program's window once it is
# mapped. Fails if the program ends first or SECONDS pass.
window_of() {
  local pid=$1 seconds=$2 id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --pid "$pid" --name "^Direct3D 11 Korvex$" 2>/dev/null |
      head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    running "$pid" || return 1
    sleep 0.1
  done
  return 1
}

# pixel FILE X Y: the pixel's colour as R,G,B in 8 bits.
pixel() {
  "$convert" "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# is_clear_colour R,G,B: the clear colour (0, 0.125, 0.3), which 8 bits round
# to (0, 32, 77) or a step away.
is_clear_colour() {
  case $1 in
    0,3[12],7[67]) return 0 ;;
    *) return 1 ;;
  esac
}

# shows_frame WINDOW FILE: saves the window's picture to FILE and succeeds
# once it shows a presented frame at the window's present size: the clear
# colour in the near and the far corner. Until the first present, or the
# first after a resize, it does not.
shows_frame() {
  local window=$1 file=$2 WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  [ -n "${WIDTH:-}" ] || return 1
  import -window "$window" "$file" 2>/dev/null || return 1
  is_clear_colour "$(pixel "$file" 2 2)" &&
    is_clear_colour "$(pixel "$file" $((WIDTH - 3)) $((HEIGHT - 3)))"
}

# shows_picture WINDOW FILE: shows_frame, with the cube, not the clear
# colour, in the middle.
shows_picture() {
  shows_frame "$1" "$2" || return 1
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  ! is_clear_colour "$(pixel "$2" $((WIDTH / 2)) $((HEIGHT / 2)))"
}

# wait_until SECONDS CHECK WINDOW FILE: CHECK (shows_frame, shows_picture),
# within SECONDS.
wait_until() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# wait_for_picture WINDOW FILE SECONDS: shows_picture, within SECONDS.
wait_for_picture() { wait_until "$3" shows_picture "$1" "$2"; }

# pixels_of WINDOW: a checksum of the window's pixels as they are now.
pixels_of() { import -window "$1" -depth 8 rgb:- 2>/dev/null | cksum; }

# frames_arrive WINDOW SECONDS: succeeds once the window's pixels change
# from what they are at the call: the program presents new frames (the cube
# turns with time), however little of the processor it gets.
frames_arrive() {
  local window=$1 seconds=$2 first
  first=$(pixels_of "$window")
  for _ in $(seq $((seconds * 10))); do
    sleep 0.1
    [ "$(pixels_of "$window")" != "$first" ] && return 0
  done
  return 1
}

# press_keys WINDOW KEY...: the keys to the window, through XTEST; always
# released, whatever the window does on the press.
press_keys() {
  local window=$1
  shift
  "$xkeys" press --window "$window" "$@"
}

# close_with_esc WINDOW PID SECONDS: presses Esc in the window and waits up to
# SECONDS for the program to end; sets closed_code to its exit code. Fails if
# the key could not be given to the window or the program did not end.
# NOTE: not in a $(...): only the shell that started PID can wait for it.
close_with_esc() {
  local window=$1 pid=$2 seconds=$3
  closed_code=
  press_keys "$window" Escape || return 1
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      closed_code=0
      wait "$pid" || closed_code=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}
