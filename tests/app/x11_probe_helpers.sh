# Helpers the window probes share; sourced, not run, after the probe has set $work.

# Under the sanitizers LeakSanitizer's tracer dies now and then at the exit of a window start
# (signal 11 in the tracer, more often the busier the machine), which fails the probe for no
# fault of the program: the windows run without the leak check; the engine's tests keep it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A desktop of the probe's own: the machine's program entries and default applications stay
# out, so no question whether zefPDF should open PDF files comes up in the middle of a probe.
mkdir -p "$work/share" "$work/xdg"
export XDG_DATA_DIRS="$work/share" XDG_CONFIG_DIRS="$work/xdg"

# The probe's own home, configuration, cache and data folders below $work, and Qt on the X server.
probe_home() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
  export QT_QPA_PLATFORM=xcb
  mkdir -p "$HOME"
}

# Waits until a window other than the main window $main (and than $1, when given) is active and
# prints its id; bounded (about 30 s, or $2 tenths).
other() {
  i=0
  while [ $i -lt "${2:-300}" ]; do
    w=$(xdotool getactivewindow 2>/dev/null)
    if [ -n "$w" ] && [ "$w" != "$main" ] && [ "$w" != "$1" ]; then
      echo "$w"
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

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

# Stores the main window's normal place in the settings file $1 as a quit leaves it: left $2,
# top $3, width $4, height $5, and $6 1 for a maximised window, 0 otherwise.
store_window_state() {
  /usr/bin/python3 -c "
import json, sys
with open(sys.argv[1], encoding='utf-8-sig') as f:
    s = json.load(f)
s.update({'fenster.links': int(sys.argv[2]), 'fenster.oben': int(sys.argv[3]), 'fenster.breite': int(sys.argv[4]),
          'fenster.hoehe': int(sys.argv[5]), 'fenster.maximiert': sys.argv[6]})
with open(sys.argv[1], 'w', encoding='utf-8-sig') as f:
    json.dump(s, f, ensure_ascii=False)
" "$@"
}

# Sets X, Y (the window's client area on the screen), WIDTH and HEIGHT of window $1; xdotool's
# getwindowgeometry is off by the frame for a window that openbox decorates.
geometry() {
  # xwininfo without an id waits for a click on a window: a step that found none gives no place.
  [ -n "$1" ] || { X=0 Y=0 WIDTH=0 HEIGHT=0; return 1; }
  eval "$(xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}
    /^ *Width:/ {print "WIDTH=" $2} /^ *Height:/ {print "HEIGHT=" $2}')"
}

# Waits until no window whose title matches is shown; bounded (about 30 s).
window_gone() {
  i=0
  while [ $i -lt 300 ] && [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; do
    sleep 0.1
    i=$((i + 1))
  done
  [ $i -lt 300 ]
}

# Waits until window $1 is maximised, as the main window makes itself after its first showing;
# bounded (about 16 s). The window manager does not always take that request from a window it
# is still placing: then the probe asks it again after a while, as a user would.
maximized() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
until_maximized() {
  i=0
  while [ $i -lt 160 ]; do
    maximized "$1" && return 0
    [ $i -eq 30 ] || [ $i -eq 90 ] && wmctrl -i -r "$1" -b add,maximized_vert,maximized_horz
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Moves the pointer to the screen's bottom left corner, where it makes no control show its hover
# look (before a shot).
park_pointer() { xdotool mousemove 0 799 >/dev/null 2>&1; }

# Grabs the part X Y W H of window $1 (relative to its client area; W or H 0 for the rest of it)
# as $work/$2.png, .rgba and .size once it stopped changing (x11_shot.py); prints "shot-$2 1"
# when the picture settled.
shot() {
  [ -n "$1" ] || { echo "shot-$2 0 (no window)"; return; }
  r=$(/usr/bin/python3 "$(dirname "$0")/x11_shot.py" "$work/$2" --window "$1" "$3" "$4" "$5" "$6")
  case "$r" in stable*) echo "shot-$2 1" ;; *) echo "shot-$2 0 ($r)" ;; esac
}
