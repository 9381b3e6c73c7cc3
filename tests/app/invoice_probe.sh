#!/bin/sh
# Runs inside Xvfb under openbox: "Neue Rechnung" by its command, the four pages filled by
# keyboard as a new user would, saved as XRechnung (CII) and opened; then quits. Prints one
# result line per step.
# Usage: invoice_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Types each argument into the focused field, moving on with Tab between them; the focus
# stays in the last line edit, where Return confirms the page.
fill() {
  first=1
  for v in "$@"; do
    [ $first -eq 1 ] || xdotool key Tab
    first=0
    [ -n "$v" ] && xdotool type --delay 15 "$v"
  done
}

# Waits for the page, activates it, fills it and confirms with Return.
page() {
  n=$1
  shift
  w=$(window "^Rechnung \\($n/4\\)") || return 1
  activate "$w"
  sleep 0.3
  fill "$@"
  xdotool key Return
  echo "page $n"
}

"$prog" --sprache=de --befehl=invoice.new > "$work/run.log" 2>&1 &
pid=$!
# Page 1: number, date (today) kept, due and delivery dates kept, type kept, currency kept, Leitweg-ID.
page 1 "RE-X11-1" "" "" "" "" "" "04011000-12345-03"
page 2 "Verkaeufer GmbH" "Hauptstr. 1" "10115" "Berlin" "DE" "DE123456789" "info@verkaeufer.de" \
  "rechnung@verkaeufer.de" "30/123/45678" "Erika Muster" "+49 30 1234" "DE02120300000000202051" "BYLADEM1001" \
  "Verkaeufer GmbH"
page 3 "Kaeufer AG" "Ring 2" "50667" "Koeln" "DE" "DE987654321" "einkauf@kaeufer.de" \
  "einkauf@kaeufer.de"
w=$(window "^Rechnung \\(4/4\\)") && activate "$w" && sleep 0.3 && xdotool type --delay 15 "Beratung; 2; HUR; 100; 19" &&
  xdotool key Tab && xdotool type --delay 15 "14 Tage netto" && xdotool key Return && echo "page 4"
s=$(window "^Rechnung speichern") && activate "$s" && sleep 0.5 && xdotool key ctrl+a &&
  xdotool type --delay 15 "$work/RE-X11-1.xml" && xdotool key Return && echo "saved"
# The main window, by its title: a dialog or box may carry the file's name as well.
opened=$(window "^RE-X11-1[^ ]* – ") && echo "opened"
# The summary box: Return closes it.
sleep 1
w=$(xdotool getactivewindow 2>/dev/null)
[ -n "$w" ] && [ "$w" != "$opened" ] && xdotool key Return
sleep 0.5
main=$opened
quit_program $pid
show_logs "$work/run.log"
