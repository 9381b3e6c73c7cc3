#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf with the start command "doc.pdfa", accepts the
# preset variant with Return, closes the report with Return, and quits; then opens the copy
# with "doc.pdfacheck" and closes that report too. Prints one result line per step.
# Usage: pdfa_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Waits until the window is gone; bounded.
gone() {
  i=0
  while [ $i -lt 300 ] && xdotool getwindowname "$1" >/dev/null 2>&1; do sleep 0.1; i=$((i + 1)); done
}


"$prog" --sprache=de --befehl=doc.pdfa "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
ask=$(window "^In PDF/A umwandeln$") && echo "variant 1"
activate "$ask" && xdotool key Return
gone "$ask"
# The report of the conversion comes once the busy panel has finished.
info=$(other "$ask" 600) && echo "report 1"
[ -n "$info" ] && activate "$info" && xdotool key Return
[ -n "$info" ] && gone "$info"
[ -f "$work/a_pdfa.pdf" ] && echo "copy 1"
quit_program $pid

"$prog" --sprache=de --befehl=doc.pdfacheck "$work/a_pdfa.pdf" > "$work/run2.log" 2>&1 &
pid=$!
main=$(window "^a_pdfa\.pdf – ") && echo "window 2"
info=$(other "" 300) && echo "check 2"
[ -n "$info" ] && activate "$info" && xdotool key Return
[ -n "$info" ] && gone "$info"
quit_program $pid
show_logs "$work/run.log" "$work/run2.log"
