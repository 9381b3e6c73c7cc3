#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf with the rectangle tool chosen, drags a rectangle
# with the mouse, double-clicks it (its text dialog opens, Escape closes it), saves with Ctrl+S
# and quits. Prints one result line per step.
# Usage: annot_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

"$prog" --sprache=de --befehl=tool:rect "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
activate "$main"
# Drags a rectangle across the middle of the page and saves.
drag_and_save() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  x0=$((X + WIDTH / 2 - 60))
  y0=$((Y + HEIGHT / 2 - 40))
  xdotool mousemove --sync $x0 $y0 mousedown 1
  xdotool mousemove --sync $((x0 + 40)) $((y0 + 30))
  xdotool mousemove --sync $((x0 + 120)) $((y0 + 80)) mouseup 1
  sleep 0.5
  activate "$main"; xdotool key ctrl+s
}

# True once the saved file holds a rectangle; bounded (about 30 s).
saved_square() {
  i=0
  while [ $i -lt 60 ]; do
    qpdf --json "$work/a.pdf" 2>/dev/null | grep -q '"/Subtype": "/Square"' && return 0
    sleep 0.5
    i=$((i + 1))
  done
  return 1
}

# The start command runs four seconds after the start. A busy machine may run it after the
# first drag, which then selected nothing and saved nothing: the second drag meets the tool.
sleep 5
drag_and_save
saved_square || { drag_and_save; saved_square; }
quit_program $pid

# Opened again with the select tool, a double click on the rectangle opens its text.
"$prog" --sprache=de "$work/a.pdf" > "$work/run2.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window-again 1"
activate "$main"
sleep 1
# A loaded machine can split the double click or still be laying out the page: try again.
dlg=
for attempt in 1 2 3; do
  xdotool mousemove --sync $((x0 + 60)) $((y0 + 40)) click --repeat 2 --delay 80 1
  dlg=$(window "^Anmerkung$" 150) && break
done
[ -n "$dlg" ] && echo "dialog 1"
[ -z "$dlg" ] && list_windows
[ -n "$dlg" ] && activate "$dlg" && xdotool key Escape
sleep 0.3
quit_program $pid
show_logs "$work/run.log" "$work/run2.log"
