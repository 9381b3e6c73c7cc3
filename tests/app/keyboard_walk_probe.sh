#!/bin/sh
# Runs inside Xvfb under openbox on a screen 640 pixels wide, the walk of a keyboard user: Ctrl+O
# with the path typed into the open dialog, the encrypted file's password typed into its prompt,
# Ctrl++ and Ctrl+- zoom, a second file opened the same way, then back on the first tab PageDown
# turns its page; "Kennwort festlegen" asked for by a second start, its fields walked with Tab and
# Shift+Tab and confirmed with Return; the ribbon's chevron drop-down opened from the keyboard
# and left with Escape; Ctrl+Q quits. Prints one result line per step, and grabs the window at
# each (see shot in x11_probe_helpers.sh).
# The window must have the keyboard when it opens, without being activated.
# Usage: keyboard_walk_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"
probe_home

# Waits until the main window is active again; bounded.
back() {
  i=0
  while [ $i -lt 300 ] && [ "$(xdotool getactivewindow 2>/dev/null)" != "$main" ]; do
    sleep 0.1
    i=$((i + 1))
  done
}

# Opens a file as a keyboard user does: Ctrl+O, the path typed into the dialog, Return.
open_file() {
  activate "$main"
  xdotool key ctrl+o
  d=$(window "^Öffnen$") || return 1
  activate "$d" 4
  xdotool type --delay 20 "$1"
  xdotool key Return
}

# The page view's part of the window (X Y W H), where zooming and paging show.
view="130 235 470 215"

"$prog" --sprache=de > "$work/run.log" 2>&1 &
pid=$!
main=$(window "Zef-Werk Software GmbH$") && echo "window 1"
window_gone "^zefPDF\$"
# The window manager hands a new window the keyboard unless the window asks it not to.
back
[ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ] && echo "focused at start 1"
activate "$main"
until_maximized "$main" && echo "maximized 1"

open_file "$work/enc.pdf" && echo "open dialog 1"
ask=$(window "^Kennwort$") && echo "password prompt 1"
activate "$ask" 4
xdotool type --delay 20 "geheim"
shot "$ask" password 0 0 0 0
xdotool key Return
window "^enc\.pdf – " > /dev/null && echo "opened 1"
back
park_pointer
shot "$main" opened 0 0 0 0

xdotool key ctrl+plus
sleep 0.3
xdotool key ctrl+plus
shot "$main" zoomin $view
xdotool key ctrl+minus
shot "$main" zoomout $view

open_file "$work/b.pdf" && window "^b\.pdf – " > /dev/null && echo "second file 1"
back
# The tab switch is the walk's one click: the document tabs take no keys.
geometry "$main"
xdotool mousemove $((X + 205)) $((Y + 218)) click 1
window "^enc\.pdf – " > /dev/null && echo "tab switched 1"
park_pointer
xdotool key Next
shot "$main" pagedown $view

# The ribbon's "Kennwort festlegen" by a second start's hand-over (its buttons take no focus).
# The open password twice, then Shift+Tab back to the first field, which Tab leaves selected:
# the word typed there replaces it, as in the second field after Tab. Both equal, Return
# confirms and the program says that it encrypts at the next save.
timeout 60 "$prog" --sprache=de --befehl=doc.encrypt > "$work/second.log" 2>&1
echo "handover $?"
dlg=$(window "^Kennwortschutz") && echo "encrypt dialog 1"
activate "$dlg" 4
xdotool type --delay 20 "alt"
xdotool key Tab
xdotool type --delay 20 "alt"
xdotool key shift+Tab
xdotool type --delay 20 "neu"
xdotool key Tab
xdotool type --delay 20 "neu"
shot "$dlg" encrypt 0 0 0 0
xdotool key Return
info=$(other "$dlg") && echo "confirmed 1"
shot "$info" encrypted 0 0 0 0
xdotool key Return
back

# The chevron's drop-down from the keyboard: Tab from the page to the chevron, Return opens,
# Escape closes it again.
xdotool key Tab Tab Return
shot "$main" dropdown 0 0 640 240
xdotool key Escape
shot "$main" closed 0 0 640 240

# Ctrl+Q asks whether to quit (Return), then whether to save the changed file (Return: yes); the
# file saved opens with the password typed last into both fields.
xdotool key ctrl+q
q=$(other) && echo "quit question 1"
xdotool key Return
s=$(other "$q") && echo "save question 1"
activate "$s" 4
shot "$s" savequestion 0 0 0 0
xdotool key Return
i=0
while [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
kill -0 $pid 2>/dev/null && { list_windows; kill $pid; }
wait $pid
echo "exit $?"
show_logs "$work/run.log" "$work/second.log"
