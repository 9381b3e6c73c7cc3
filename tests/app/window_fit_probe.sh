#!/bin/sh
# Runs inside Xvfb (1280 × 800) under openbox: the main window's frame, title bar and status bar
# included, must fit the work area the window manager reports: at the first start (which comes up
# maximised) once put back to its normal size, with the default size (no stored size, not
# maximised) and with a stored size larger than the screen; then the same with a panel of 60
# pixels along the bottom edge. Prints "fits NAME" (size and bottom edge) and "inside NAME" (the
# whole frame) per start.
# Usage: window_fit_probe.sh PROGRAM WORKDIR
prog=$1
work=$2

. "$(dirname "$0")/x11_probe_helpers.sh"
probe_home

# The frame's rectangle on the screen: "left top right bottom"; empty until the window manager
# framed the window.
frame() {
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$e" ] || return 0
  info=$(xwininfo -id "$1")
  x=$(echo "$info" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $NF}')
  w=$(echo "$info" | awk '/^ *Width:/ {print $NF}')
  h=$(echo "$info" | awk '/^ *Height:/ {print $NF}')
  set -- $(echo "$e" | tr ',' ' ')
  echo "$((x - $1)) $((y - $3)) $((x + w + $2)) $((y + h + $4))"
}

# The first desktop's work area: "left top right bottom".
workarea() {
  set -- $(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ' ' | tr ',' ' ')
  echo "$1 $2 $(($1 + $3)) $(($2 + $4))"
}

# Waits until the frame of $main stands still; bounded, about 15 s.
settle() {
  last=""
  i=0
  while [ $i -lt 50 ]; do
    sleep 0.3
    now=$(frame "$main")
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now
    i=$((i + 1))
  done
}

# Starts the program, waits until its frame stands still (the window manager framed it and the
# program fitted it), with "normal" as $2 takes it out of the maximised state, and tells whether
# the frame lies inside the work area.
check() {
  name=$1
  mode=$2
  "$prog" "$work/a.pdf" > "$work/$name.log" 2>&1 &
  pid=$!
  main=$(window "^a\.pdf – ") || { echo "no window $name"; list_windows; return 0; }
  settle
  # A window that came up maximised is put back to its normal size, as the user would.
  if [ "$mode" = normal ]; then
    maximised=$now
    wmctrl -i -r "$main" -b remove,maximized_vert,maximized_horz
    i=0
    while [ $i -lt 100 ] && [ "$(frame "$main")" = "$maximised" ]; do sleep 0.1; i=$((i + 1)); done
    settle
  fi
  area=$(workarea)
  echo "frame $name: $now in $area"
  set -- $now $area
  [ $# = 8 ] && [ "$1" -ge "$5" ] && [ "$2" -ge "$6" ] && [ "$3" -le "$7" ] && [ "$4" -le "$8" ] && echo "inside $name"
  # The frame's size within the work area's and its bottom edge (the status bar) on it.
  [ $# = 8 ] && [ $(($3 - $1)) -le $(($7 - $5)) ] && [ $(($4 - $2)) -le $(($8 - $6)) ] && [ "$4" -le "$8" ] &&
    echo "fits $name"
  quit_program $pid
}

check first normal
settings=$(find "$work/config" -name settings.json | head -n 1)
store_window_state "$settings" 0 0 0 0 0
check default
store_window_state "$settings" 100 80 1600 1000 0
check large

# A panel along the bottom edge: the window manager leaves its strip out of the work area.
xmessage -geometry 1280x60+0+740 panel > /dev/null 2>&1 &
panel=$!
bar=$(window "^xmessage$")
xprop -id "$bar" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0,0,0,60"
xprop -id "$bar" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "0,0,0,60,0,0,0,0,0,0,0,1279"
i=0
while [ $i -lt 100 ] && [ "$(workarea)" != "0 0 1280 740" ]; do sleep 0.1; i=$((i + 1)); done
echo "work area: $(workarea)"
store_window_state "$settings" 0 0 0 0 0
check panel-default
store_window_state "$settings" 40 30 1600 1000 0
check panel-large
kill $panel
show_logs "$work/first.log" "$work/default.log" "$work/large.log" "$work/panel-default.log" "$work/panel-large.log"
