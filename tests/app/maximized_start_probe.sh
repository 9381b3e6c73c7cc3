#!/bin/sh
# Runs inside Xvfb under openbox: a first start without a file writes the settings; then six
# starts, each with a stored maximised window (normal place 100, 80, 1000 × 650), must come up
# maximised, asked once by the program alone, and stay so when a second start hands it a file;
# put back by the window manager, the window's title bar must lie on the screen. Prints one
# result line per step.
# Usage: maximized_start_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

"$prog" > "$work/run0.log" 2>&1 &
pid=$!
main=$(window "^zefPDF ©") && echo "window 0"
quit_program $pid
settings=$(find "$work/config" -name settings.json | head -n 1)

n=1
while [ $n -le 6 ]; do
  store_window_state "$settings" 100 80 1000 650 1
  "$prog" > "$work/run$n.log" 2>&1 &
  pid=$!
  main=$(window "^zefPDF ©")
  # Maximised within about 15 s, and still so once the start has settled: a window unmapped and
  # mapped again during the start loses the state the window manager had set.
  i=0
  while [ $i -lt 150 ] && ! maximized "$main"; do sleep 0.1; i=$((i + 1)); done
  sleep 2
  if maximized "$main"; then
    echo "came up maximized $n"
  else
    geometry "$main"
    echo "not maximized $n: $X $Y $WIDTH $HEIGHT"
  fi
  # A second start hands the file over: the window comes to the front as it is.
  timeout 60 "$prog" "$work/a.pdf" > "$work/second$n.log" 2>&1
  window "^a\.pdf – " > /dev/null
  sleep 1
  if maximized "$main"; then
    echo "still maximized $n"
  else
    geometry "$main"
    echo "not maximized after hand-over $n: $X $Y $WIDTH $HEIGHT"
  fi
  # Put back by the window manager: the frame's top edge, above the client area by the title
  # bar, must be on the screen.
  wmctrl -i -r "$main" -b remove,maximized_vert,maximized_horz
  i=0
  while [ $i -lt 50 ] && maximized "$main"; do sleep 0.1; i=$((i + 1)); done
  sleep 0.5
  geometry "$main"
  top=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | cut -d, -f3 | tr -d ' ')
  echo "restored $n: $X $Y $WIDTH $HEIGHT"
  if [ -n "$top" ] && [ $((Y - top)) -ge 0 ] && [ "$top" -gt 0 ]; then
    echo "title on screen $n"
  else
    echo "title off screen $n: $X $Y $WIDTH $HEIGHT frame top ${top:-none}"
  fi
  quit_program $pid
  n=$((n + 1))
done
show_logs "$work"/run*.log "$work"/second*.log
