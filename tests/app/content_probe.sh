#!/bin/sh
# Runs inside Xvfb under openbox: opens a.pdf with the whole page shown and the edit tool chosen,
# clicks into the paragraph of the upper page (its text opens for editing in place), selects it
# all, types a new text, clicks into the empty lower page to take it, saves with Ctrl+S and
# quits. Prints one result line per step.
# Usage: content_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# True once the saved file's text holds $1; bounded (about 20 s).
saved_text() {
  i=0
  while [ $i -lt 40 ]; do
    pdftotext "$work/a.pdf" - 2>/dev/null | grep -q "$1" && return 0
    sleep 0.5
    i=$((i + 1))
  done
  return 1
}

"$prog" --sprache=de --befehl=view.fitpage --befehl=tool:edit "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
activate "$main"
# The start commands run four seconds after the start.
sleep 5
eval "$(xdotool getwindowgeometry --shell "$main")"
cx=$((X + WIDTH / 2))
# A busy machine may still be laying out the page: the click is tried again.
for attempt in 1 2 3; do
  activate "$main"
  xdotool mousemove --sync $cx $((Y + HEIGHT / 2)) click 1
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 30 "Neuer Text im Absatz"
  sleep 0.3
  # The empty lower part of the page, below the editor and its bar.
  xdotool mousemove --sync $cx $((Y + HEIGHT - 90)) click 1
  sleep 1
  activate "$main"; xdotool key ctrl+s
  saved_text "Neuer Text im Absatz" && { echo "saved 1"; break; }
done
quit_program $pid
pdftotext "$work/a.pdf" - 2>/dev/null | tr '\n' ' ' | sed 's/^/text: /'
echo
show_logs "$work/run.log"
