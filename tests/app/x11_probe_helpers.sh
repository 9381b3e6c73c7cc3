# Helpers the window probes share; sourced, not run, after the probe has set $work.

# A desktop of the probe's own: the machine's program entries and default applications stay
# out, so no question whether zefPDF should open PDF files comes up in the middle of a probe.
mkdir -p "$work/share" "$work/xdg"
export XDG_DATA_DIRS="$work/share" XDG_CONFIG_DIRS="$work/xdg"

# Activates the window and waits until it is active; on a busy machine the window manager may
# not have taken a new window yet. Bounded (about 30 s, or $2 tries of about 2.5 s): a window
# under a modal dialog never becomes active.
activate() {
  i=0
  while [ $i -lt "${2:-12}" ]; do
    timeout 2 xdotool windowactivate --sync "$1" >/dev/null 2>&1 && return 0
    sleep 0.5
    i=$((i + 1))
  done
  return 1
}

# Waits for a window whose title matches; bounded (about 30 s, or $2 tenths), prints its id.
window() {
  i=0
  while [ $i -lt "${2:-300}" ]; do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    if [ -n "$w" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Names the windows on screen and which one is active, so that a step that found no window shows
# what stood in its way.
list_windows() {
  echo "--- windows (active $(xdotool getactivewindow 2>/dev/null))"
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

# Prints what the program wrote, so that a failed step shows a message it gave.
show_logs() {
  for f in "$@"; do
    [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
  done
  return 0
}

# Quits the program whose main window is $main with Ctrl+Q and answers with Return, then prints
# "exit CODE". A report that a busy machine opened late is answered first; Ctrl+Q is pressed
# again until the process ends (bounded, about 2 minutes).
quit_program() {
  attempt=0
  while [ $attempt -lt 6 ] && kill -0 "$1" 2>/dev/null; do
    w=$(xdotool getactivewindow 2>/dev/null)
    if [ -n "$w" ] && [ "$w" != "$main" ]; then
      xdotool key Return
      sleep 0.5
    fi
    activate "$main" 4; xdotool key ctrl+q
    i=0
    while [ $i -lt 50 ] && kill -0 "$1" 2>/dev/null; do
      w=$(xdotool getactivewindow 2>/dev/null)
      if [ -n "$w" ] && [ "$w" != "$main" ]; then
        xdotool key Return
        break
      fi
      sleep 0.1
      i=$((i + 1))
    done
    i=0
    while [ $i -lt 50 ] && kill -0 "$1" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
    attempt=$((attempt + 1))
  done
  kill -0 "$1" 2>/dev/null && kill "$1"
  wait "$1"
  echo "exit $?"
}
