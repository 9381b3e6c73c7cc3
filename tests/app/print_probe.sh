#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf, opens the print dialog with Ctrl+P, sets two
# copies from the keyboard (the dialog opens active, with the printer focused), chooses
# "Mehrere" (two pages a sheet) and presses "Drucken", then waits until the PDF printer's folder
# holds the job and quits. Prints one result line per step.
# Usage: print_probe.sh PROGRAM WORKDIR OUTFOLDER
prog=$1
work=$2
out=$3
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# A click at client coordinates of a window.
click() {
  xdotool mousemove --window "$1" --sync "$2" "$3" click 1
}

"$prog" --sprache=de "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
# A busy machine may still be laying out the window when the first Ctrl+P arrives: ask again,
# looking the window up anew, since a window made again under the same title has a new id.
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
  # The dialog takes the keyboard by itself, in its first field, the printer: one Tab from there
  # is the copies box, where the typed 2 goes.
  i=0
  while [ $i -lt 300 ] && [ "$(xdotool getactivewindow 2>/dev/null)" != "$dialog" ]; do sleep 0.1; i=$((i + 1)); done
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ] && echo "dialog active 1"
  xdotool key Tab ctrl+a
  xdotool type 2
  xdotool key Tab
  # "Mehrere", the third button of the arrangement row.
  click "$dialog" 270 409
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  # "Drucken", the right one of the two buttons at the bottom.
  click "$dialog" $((WIDTH - 60)) $((HEIGHT - 17))
  i=0
  while [ $i -lt 300 ] && [ -z "$(ls "$out" 2>/dev/null | grep -i '\.pdf$')" ]; do sleep 0.1; i=$((i + 1)); done
  [ -n "$(ls "$out" 2>/dev/null | grep -i '\.pdf$')" ] && echo "printed 1"
fi
sleep 1
quit_program $pid
show_logs "$work/run.log"
