#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf with the start command "doc.pdfa", accepts the
# preset variant with Return, closes the report with Return, and quits; then opens the copy
# with "doc.pdfacheck" and closes that report too. Prints one result line per step.
# Usage: pdfa_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"

# Waits until the window is gone; bounded.
gone() {
  i=0
  while [ $i -lt 300 ] && xdotool getwindowname "$1" >/dev/null 2>&1; do sleep 0.1; i=$((i + 1)); done
}


start "$work/run.log" --sprache=de --befehl=doc.pdfa "$work/a.pdf"
main=$(window "^a\.pdf – ") && echo "window 1"
ask=$(window "^In PDF/A umwandeln$") && echo "variant 1"
activate "$ask" && xdotool key Return
gone "$ask"
# The report of the conversion comes once the busy panel has finished.
info=$(other 600 "$ask") && echo "report 1"
[ -n "$info" ] && activate "$info" && xdotool key Return
[ -n "$info" ] && gone "$info"
[ -f "$work/a_pdfa.pdf" ] && echo "copy 1"
quit_program $pid

start "$work/run2.log" --sprache=de --befehl=doc.pdfacheck "$work/a_pdfa.pdf"
main=$(window "^a_pdfa\.pdf – ") && echo "window 2"
info=$(other 300) && echo "check 2"
[ -n "$info" ] && activate "$info" && xdotool key Return
[ -n "$info" ] && gone "$info"
quit_program $pid
show_logs "$work/run.log" "$work/run2.log"
