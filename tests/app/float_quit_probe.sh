#!/bin/sh
# Runs inside Xvfb under openbox: a first start saves its layout and quits; the layout is changed
# as if a side panel had been left floating; the second start restores that floating window,
# which must belong to the main window, and closing the main window must end the program
# within 2 s. Prints one result line per step.
# Usage: float_quit_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

"$prog" "$work/a.pdf" > "$work/first.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
sleep 1
quit_program $pid
show_logs "$work/first.log"

settings=$(find "$work/config" -name settings.json | head -n 1)
panel=$(/usr/bin/python3 "$(dirname "$0")/float_layout.py" "$settings") && echo "floated $panel"

"$prog" "$work/a.pdf" > "$work/second.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 2"
# The floating window: a window of ours that is not the main window.
tool=""
i=0
while [ $i -lt 100 ] && [ -z "$tool" ]; do
  for w in $(xdotool search --pid $pid 2>/dev/null); do
    [ "$w" = "$main" ] && continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q UTILITY && tool=$w
  done
  [ -z "$tool" ] && sleep 0.1
  i=$((i + 1))
done
[ -n "$tool" ] && echo "floating 2"
if [ -n "$tool" ]; then
  owner=$(xprop -id "$tool" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
  [ -n "$owner" ] && [ "$((owner))" = "$((main))" ] && echo "owned 2"
fi
# Quit with Ctrl+Q; a question whether to quit is answered with Return. Then the process must
# be gone within 2 s.
activate "$main" 4
xdotool key ctrl+q
i=0
while [ $i -lt 30 ] && kill -0 $pid 2>/dev/null; do
  w=$(xdotool getactivewindow 2>/dev/null)
  if [ -n "$w" ] && [ "$w" != "$main" ] && [ "$w" != "$tool" ]; then
    echo "asked 2"
    xdotool key Return
    break
  fi
  sleep 0.1
  i=$((i + 1))
done
i=0
while [ $i -lt 20 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -0 $pid 2>/dev/null || echo "ended 2"
kill -0 $pid 2>/dev/null && kill $pid
wait $pid
show_logs "$work/second.log"
