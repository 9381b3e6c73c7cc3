#!/bin/sh
# Runs inside Xvfb under openbox as a new user would: adds the header "Entwurf" to p.pdf through
# the header and footer dialog, saves, undoes, saves, redoes, saves, and quits. After each save
# the file is read back with pdftotext. Then deletes the current page of the two-page q.pdf with
# the thumbnail panel's delete command, confirms, saves and quits. Prints one result line per step.
# Usage: layout_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Presses the keys in the main window, then Ctrl+S, and waits until the saved file does ($2 yes)
# or does not ($2 no) show "Entwurf"; bounded, about 30 s.
save_and_check() {
  [ -n "$1" ] && { activate "$main"; xdotool key $1; }
  sleep 0.5
  activate "$main"; xdotool key ctrl+s
  i=0
  while [ $i -lt 60 ]; do
    if pdftotext "$work/p.pdf" - 2>/dev/null | grep -q Entwurf; then
      [ "$2" = yes ] && return 0
    else
      [ "$2" = no ] && [ "$(stat -c %Y "$work/p.pdf")" != "$3" ] && return 0
    fi
    sleep 0.5
    i=$((i + 1))
  done
  return 1
}

"$prog" --sprache=de --befehl=layout.headerfooter "$work/p.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^p\.pdf – ") && echo "window 1"
# The start command runs four seconds after the start.
dlg=$(window "^Kopf- und Fußzeile$" 200) && echo "dialog 1"
if [ -n "$dlg" ]; then
  activate "$dlg"
  xdotool key ctrl+a
  xdotool type --delay 40 "Entwurf"
  xdotool key Return
  sleep 1
fi
save_and_check "" yes && echo "header 1"
stamp=$(stat -c %Y "$work/p.pdf")
sleep 1.1
save_and_check ctrl+z no "$stamp" && echo "undo 1"
save_and_check ctrl+shift+z yes && echo "redo 1"
quit_program $pid
show_logs "$work/run.log"

"$prog" --sprache=de --befehl=page.delete "$work/q.pdf" > "$work/run2.log" 2>&1 &
pid=$!
main=$(window "^q\.pdf – ") && echo "window 2"
# The question comes four seconds after the start, with the page count in its text; Return
# answers yes.
sleep 3
i=0
while [ $i -lt 200 ]; do
  w=$(xdotool getactivewindow 2>/dev/null)
  if [ -n "$w" ] && [ "$w" != "$main" ]; then
    activate "$w" 4
    xdotool key Return
    sleep 0.3
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$w" ] || { echo "question 2"; break; }
  fi
  sleep 0.1
  i=$((i + 1))
done
sleep 0.5
activate "$main"; xdotool key ctrl+s
i=0
while [ $i -lt 60 ]; do
  pdfinfo "$work/q.pdf" 2>/dev/null | grep -q "^Pages: *1$" && { echo "deleted 2"; break; }
  sleep 0.5
  i=$((i + 1))
done
quit_program $pid
show_logs "$work/run2.log"
