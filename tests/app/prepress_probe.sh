#!/bin/sh
# Runs inside Xvfb under openbox: opens p.pdf with the print boxes command, types a bleed of
# 2,5 mm into its dialog, confirms the message, saves with Ctrl+S and quits. Prints one result
# line per step.
# Usage: prepress_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Waits for a window other than the main one to become active and presses Return in it.
answer() {
  i=0
  while [ $i -lt 100 ]; do
    w=$(xdotool getactivewindow 2>/dev/null)
    if [ -n "$w" ] && [ "$w" != "$main" ]; then
      xdotool key Return
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

"$prog" --sprache=de --befehl=prepress.boxes "$work/p.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^p\.pdf – ") && echo "window 1"
# The start command runs four seconds after the start.
dlg=$(window "^Endformat und Anschnitt$" 200) && echo "dialog 1"
if [ -n "$dlg" ]; then
  activate "$dlg"
  xdotool key ctrl+a
  xdotool type --delay 40 "2,5"
  xdotool key Return
  sleep 0.5
  answer && echo "message 1"
fi
sleep 0.5
activate "$main"; xdotool key ctrl+s
i=0
while [ $i -lt 60 ]; do
  qpdf --json "$work/p.pdf" 2>/dev/null | grep -q '"/BleedBox"' && { echo "saved 1"; break; }
  sleep 0.5
  i=$((i + 1))
done
activate "$main"; xdotool key ctrl+q
answer
i=0
while [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -0 $pid 2>/dev/null && kill $pid
wait $pid
echo "exit $?"
show_logs "$work/run.log"
