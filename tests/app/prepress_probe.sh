#!/bin/sh
# Runs inside Xvfb under openbox: opens p.pdf with the print boxes command, types a bleed of
# 2,5 mm into its dialog, confirms the message, saves with Ctrl+S and quits. Prints one result
# line per step.
# Usage: prepress_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"

# Waits for a window other than the main one to become active and presses Return in it.
answer() {
  other 100 >/dev/null || return 1
  xdotool key Return
  return 0
}

start "$work/run.log" --sprache=de --befehl=prepress.boxes "$work/p.pdf"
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
quit
ended $pid
show_logs "$work/run.log"
