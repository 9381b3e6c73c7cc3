#!/bin/sh
# Runs inside Xvfb under openbox: a first start saves its layout and quits; the layout is changed
# as if a side panel and the start page had been left floating; the second start restores those
# floating windows, which must belong to the main window and lie in front of it as the window
# manager stacks them, also once the main window is clicked; quitting must end the program
# within 2 s (a far hang guard); a third start, maximised, finds them in front again and ends on
# the window manager's close. Prints one result line per step.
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
panels=$(/usr/bin/python3 "$(dirname "$0")/float_layout.py" "$settings") && echo "floated $panels"

# Prints how many of the floating windows $tools the window manager stacks above the main window;
# the window manager may take a moment (bounded, about 10 s).
in_front() {
  i=0
  front=0
  while [ $i -lt 100 ]; do
    stack=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/,//g')
    front=0
    seen_main=0
    for s in $stack; do
      [ "$((s))" = "$((main))" ] && seen_main=1 && continue
      for w in $tools; do [ "$((s))" = "$((w))" ] && [ $seen_main = 1 ] && front=$((front + 1)); done
    done
    [ $front = "$(echo $tools | wc -w)" ] && break
    sleep 0.1
    i=$((i + 1))
  done
  echo "in front $1: $front"
}

# Starts with the floating layout (maximised with $3 "maximized"), checks the floating windows,
# their owner and their stacking, then quits with the key ($2) and answers a question whether to
# quit with Return: the process must be gone within 2 s.
floating_start() {
  "$prog" "$work/a.pdf" > "$work/run$1.log" 2>&1 &
  pid=$!
  main=$(window "^a\.pdf – ") && echo "window $1"
  [ "$3" = maximized ] && until_maximized "$main" && echo "maximized $1"
  # The floating windows: windows of ours besides the main window; each must be transient for it.
  tools=""
  i=0
  while [ $i -lt 100 ] && [ "$(echo $tools | wc -w)" -lt 2 ]; do
    tools=""
    for w in $(xdotool search --pid $pid 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q UTILITY && tools="$tools $w"
    done
    [ "$(echo $tools | wc -w)" -lt 2 ] && sleep 0.1
    i=$((i + 1))
  done
  echo "floating $1: $(echo $tools | wc -w)"
  owned=0
  for w in $tools; do
    owner=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p')
    [ -n "$owner" ] && [ "$((owner))" = "$((main))" ] && owned=$((owned + 1))
  done
  echo "owned $1: $owned"
  # In front of the main window, as the window manager stacks them (bottom to top); mapped alone
  # is not enough. The window manager may take a moment.
  in_front "$1"
  # Clicked, the main window comes up; its floating windows stay over it.
  activate "$main" 4
  in_front "$1 after activation"
  xdotool key "$2"
  i=0
  while [ $i -lt 30 ] && kill -0 $pid 2>/dev/null; do
    w=$(xdotool getactivewindow 2>/dev/null)
    if [ -n "$w" ] && [ "$w" != "$main" ] && ! echo " $tools " | grep -q " $w "; then
      echo "asked $1"
      xdotool key Return
      break
    fi
    sleep 0.1
    i=$((i + 1))
  done
  i=0
  while [ $i -lt 20 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
  kill -0 $pid 2>/dev/null || echo "ended $1"
  kill -0 $pid 2>/dev/null && kill $pid
  wait $pid
  show_logs "$work/run$1.log"
}

# Ctrl+Q, then the window manager's close (Alt+F4 under openbox) of a maximised window; the quit
# keeps the floating windows in the stored layout.
floating_start 2 ctrl+q
/usr/bin/python3 -c "
import json, sys
with open(sys.argv[1], encoding='utf-8-sig') as f:
    s = json.load(f)
s['fenster.maximiert'] = '1'
with open(sys.argv[1], 'w', encoding='utf-8-sig') as f:
    json.dump(s, f, ensure_ascii=False)
" "$settings"
floating_start 3 alt+F4 maximized
