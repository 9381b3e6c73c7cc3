#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf, prints with Ctrl+P and "Drucken" to a queue that
# refuses jobs, expects the message window (and no report form of an unexpected error), closes
# it with Return and opens the print dialog again to see the window still at work. Prints one
# result line per step; the crash log of the run is looked for at the end.
# Usage: print_reject_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"
probe_home
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

click() {
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
}

"$prog" --sprache=de "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
dialog=
for attempt in 1 2 3; do
  main=$(window "^a\.pdf – " 50)
  activate "$main"; xdotool key ctrl+p
  dialog=$(window "^Drucken$" 200) && break
done
if [ -z "$dialog" ]; then
  list_windows
else
  echo "dialog 1"
  activate "$dialog"
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  # "Drucken", the right one of the two buttons at the bottom.
  click "$dialog" $((WIDTH - 60)) $((HEIGHT - 17))
  message=$(other "$dialog" 300)
  if [ -n "$message" ]; then
    echo "message 1"
    xdotool search --name "Unerwarteter Fehler" >/dev/null 2>&1 && echo "crash form shown"
    activate "$message" 4
    xdotool key Return
    sleep 0.5
    again=
    for attempt in 1 2 3; do
      activate "$main"; xdotool key ctrl+p
      again=$(window "^Drucken$" 200) && break
    done
    if [ -n "$again" ]; then
      echo "dialog 2"
      activate "$again"; xdotool key Escape
      sleep 0.5
    fi
  else
    list_windows
  fi
fi
quit_program $pid
[ -z "$(find "$TMPDIR" -name 'zefPDF.log' 2>/dev/null)" ] && echo "crash log none"
show_logs "$work/run.log"
