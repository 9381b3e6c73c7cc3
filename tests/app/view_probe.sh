#!/bin/sh
# Runs inside Xvfb under openbox, as a new user would: opens a.pdf, F11 full screen and back (and
# the same by Ctrl+L), a presentation (asked for by a second start, which hands its command to
# the running window) turned with the arrow keys and left with Escape, Ctrl+P opens the print
# dialog and Escape closes it; then the document is changed the same way and a quit whose save
# question is cancelled keeps the window, and the ribbon's "Geteilte Ansicht" shows the document
# twice; Ctrl+A at the end puts the page's text into the X primary selection.
# Prints one result line per step, and grabs the window at each (see shot in x11_probe_helpers.sh).
# Escape also leaves full screen.
# Usage: view_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"
probe_home

fullscreen() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }

# Waits until the shell condition holds; bounded (about 10 s).
until_true() {
  i=0
  while [ $i -lt 100 ]; do
    eval "$1" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Waits until the running window has marked itself alive within the last 4 s, so that a second
# start hands its command over instead of becoming a window of its own; bounded (about 30 s).
primary_alive() {
  i=0
  while [ $i -lt 300 ]; do
    t=$(stat -c %Y "$XDG_CACHE_HOME/zefPDF/Instanz/zefPDF.pid" 2>/dev/null || echo 0)
    [ $(($(date +%s) - t)) -lt 4 ] && return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

# Waits until no window's title matches; bounded.
gone() { until_true "[ -z \"\$(xdotool search --name '$1' 2>/dev/null)\" ]"; }

"$prog" --sprache=de "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
# The start picture stays on top of the window for a moment.
window_gone "^zefPDF\$"
park_pointer
activate "$main"
until_maximized "$main" && echo "maximized 1"
shot "$main" document 0 0 0 0
xdotool key F11
until_true "fullscreen $main" && echo "f11 fullscreen 1"
shot "$main" fullscreen 0 0 0 0
activate "$main"
xdotool key F11
until_true "! fullscreen $main" && echo "f11 normal 1"
# Escape leaves full screen as well.
activate "$main"
xdotool key F11
until_true "fullscreen $main" && activate "$main" && xdotool key Escape
until_true "! fullscreen $main" && echo "escape normal 1"
activate "$main"
xdotool key ctrl+l
until_true "fullscreen $main" && echo "ctrl+l on 1"
activate "$main"
xdotool key ctrl+l
until_true "! fullscreen $main" && echo "ctrl+l off 1"

primary_alive || echo "primary stale"
timeout 60 "$prog" --sprache=de --befehl=view.present > "$work/second.log" 2>&1
echo "handover $?"
present=$(window "^Präsentation$" 150) && echo "present 1"
activate "$present"
until_true "fullscreen $present" && echo "present fullscreen 1"
xdotool key Right Right Left space
shot "$present" present 0 0 0 0
activate "$present"
xdotool key Escape
gone "^Präsentation$" && echo "present closed 1"
kill -0 $pid 2>/dev/null && echo "alive 1"

activate "$main"
xdotool key ctrl+p
dialog=$(window "^Drucken$") && echo "print dialog 1"
# Only the preview: the printer and its paper come from the machine.
shot "$dialog" print 430 0 570 700
activate "$dialog" && xdotool key Escape
gone "^Drucken$" && echo "print closed 1"

primary_alive || echo "primary stale"
# A start that did not hand over would stay as a window of its own: it is ended after a while.
timeout 60 "$prog" --sprache=de --befehl=page.rotateright > "$work/third.log" 2>&1
# The command runs 4 s after the hand-over.
sleep 6
activate "$main"; xdotool key ctrl+q
# The quit question first (Return quits), then the save question, which Escape cancels.
ask=$(other) && activate "$ask" 4 && xdotool key Return
until_true "[ \"\$(xdotool getactivewindow 2>/dev/null)\" != \"$ask\" ]"
save=$(other) && [ "$save" != "$ask" ] && echo "save question 1"
[ -n "$save" ] && shot "$save" savequestion 0 0 0 0
[ -n "$save" ] && activate "$save" 4 && xdotool key Escape
sleep 2
kill -0 $pid 2>/dev/null && xdotool getwindowname "$main" >/dev/null 2>&1 && echo "kept 1"

# The split view from the ribbon: the "Ansicht" tab, then "Geteilte Ansicht" (places in the
# maximised window's client area; the window is maximised again first, as the presentation's
# hand-over may have put it back to its normal size).
activate "$main"
until_maximized "$main"
# The presentation left the window on its last page: back to the first for a steady picture.
xdotool key ctrl+Home
geometry "$main"
xdotool mousemove $((X + 915)) $((Y + 45)) click 1
sleep 0.5
xdotool mousemove $((X + 545)) $((Y + 81)) click 1
park_pointer
shot "$main" split 0 0 0 0

# Selected text fills the X primary selection, which a middle click pastes in other programs.
activate "$main"
xdotool key ctrl+a
until_true "xclip -o -selection primary 2>/dev/null | grep -qx '[123]'" &&
  echo "primary 1"

quit_program $pid
show_logs "$work/run.log" "$work/second.log" "$work/third.log"
