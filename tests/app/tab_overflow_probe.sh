#!/bin/sh
# Runs inside Xvfb under openbox on a screen 640 pixels wide, where the ribbon's last tabs give way
# to the chevron: each hidden tab is reached by clicks on the chevron and on its row, then again by
# keys (Tab to the chevron, Return, Down, Return); Escape closes an open drop-down. Grabs the
# ribbon at each step (see shot in x11_probe_helpers.sh).
# Usage: tab_overflow_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
. "$(dirname "$0")/x11_probe_helpers.sh"
probe_home

# Places in the window's client area: the chevron at the tab row's end, the first row of its
# drop-down and the distance between rows, a point on the page.
chevron_x=560 chevron_y=44 row_x=490 row_y=81 row_step=30 page_x=360 page_y=380

click_at() {
  geometry "$main"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.5
}

"$prog" --sprache=de "$work/a.pdf" > "$work/run.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window 1"
window_gone "^zefPDF\$"
activate "$main"
until_maximized "$main" && echo "maximized 1"
geometry "$main"
echo "width $WIDTH"

# By mouse: the chevron opens its drop-down, a row's click shows that tab.
row=0
while [ $row -lt 5 ]; do
  click_at $chevron_x $chevron_y
  [ $row -eq 0 ] && shot "$main" menu 0 0 640 240
  click_at $row_x $((row_y + row * row_step))
  park_pointer
  shot "$main" mouse$row 0 0 640 170
  row=$((row + 1))
done

# By keys: Tab from the page reaches the chevron second (the first stop is the page's own).
# Return opens the drop-down on the active tab, Down goes on to the next row (from the last to
# the first), Return shows it; the chevron keeps the focus.
click_at $page_x $page_y
park_pointer
xdotool key Tab Tab
sleep 0.3
row=0
while [ $row -lt 5 ]; do
  xdotool key Return
  sleep 0.3
  xdotool key Down
  sleep 0.3
  xdotool key Return
  shot "$main" keys$row 0 0 640 170
  row=$((row + 1))
done

# Escape closes the drop-down and leaves the tab as it was.
xdotool key Return
sleep 0.3
shot "$main" open 0 0 640 240
xdotool key Escape
shot "$main" closed 0 0 640 170

quit_program $pid
show_logs "$work/run.log"
