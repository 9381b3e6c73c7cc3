#!/bin/sh
# Runs inside Xvfb under openbox: a first start writes the settings; the stored window place is
# set to 100, 80 (1000 × 650, not maximised). The second start must put the frame there; the
# user drags the window by its title bar and quits; the third and fourth starts must bring the
# window back where the user left it. Prints one result line per step.
# Usage: window_place_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# The client area's corner on the screen and the frame's left and top edge: "x y left top".
place() {
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $NF}')
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  echo "$x $y $(echo "$e" | cut -d, -f1) $(echo "$e" | cut -d, -f3)"
}

# Starts the program and waits until its window stands still (the window manager frames it).
start() {
  "$prog" "$work/a.pdf" > "$work/run$1.log" 2>&1 &
  pid=$!
  main=$(window "^a\.pdf – ") && echo "window $1"
  last=""
  i=0
  while [ $i -lt 20 ]; do
    sleep 0.3
    now=$(place "$main")
    [ "$now" = "$last" ] && break
    last=$now
    i=$((i + 1))
  done
}

start 1
quit_program $pid
settings=$(find "$work/config" -name settings.json | head -n 1)
store_window_state "$settings" 100 80 1000 650 0

start 2
set -- $(place "$main")
echo "place 2: $*"
[ $(($1 - $3)) = 100 ] && [ $(($2 - $4)) = 80 ] && echo "placed 2"
# Dragged by the title bar 60 to the right and 40 down.
gx=$(($1 + 300))
gy=$(($2 - $4 / 2))
xdotool mousemove --sync $gx $gy mousedown 1
sleep 0.2
for s in 1 2 3 4; do xdotool mousemove --sync $((gx + 15 * s)) $((gy + 10 * s)); sleep 0.1; done
xdotool mouseup 1
sleep 0.5
left=$(place "$main")
echo "left 2: $left"
set -- $left
[ $(($1 - $3)) = 160 ] && [ $(($2 - $4)) = 120 ] && echo "dragged 2"
quit_program $pid

for n in 3 4; do
  start $n
  now=$(place "$main")
  echo "place $n: $now"
  [ "$now" = "$left" ] && echo "kept $n"
  quit_program $pid
done
show_logs "$work/run1.log" "$work/run2.log" "$work/run3.log" "$work/run4.log"
