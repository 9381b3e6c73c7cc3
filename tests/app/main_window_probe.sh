#!/bin/sh
# Runs inside Xvfb under openbox: starts zefPDF as a new user would, with a.pdf, hands b.pdf
# over from a second start, closes a converted (modified) document and answers the save
# question by keys, then closes the window. Prints one result line per step.
# Usage: main_window_probe.sh PROGRAM WORKDIR
prog=$1
work=$2
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Waits until the window with this id has gone.
gone() {
  i=0
  while [ $i -lt 300 ]; do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}

"$prog" "$work/a.pdf" > "$work/first.log" 2>&1 &
pid=$!
main=$(window "^a\.pdf – ") && echo "window-a 1"
# The first start holds the instance before its window shows the file, so a start now hands over.
[ -f "$XDG_CACHE_HOME/zefPDF/Instanz/zefPDF.pid" ] && echo "claimed-a 1"
# Bounded: a start that opened a window of its own instead of handing over would never end.
timeout 60 "$prog" "$work/b.pdf" > "$work/second.log" 2>&1
echo "second-start $?"
window "^b\.pdf – " > /dev/null && echo "tab-b 1"
timeout 60 "$prog" "$work/c.txt" > "$work/third.log" 2>&1
window "^c\.pdf – " > /dev/null && echo "tab-c 1"

# Ctrl+W on the converted document asks; Escape cancels and the tab stays.
activate "$main"; xdotool key ctrl+w
ask=$(other) && echo "asked 1"
xdotool key Escape
gone "$ask"
xdotool getwindowname "$main" | grep -q "^c\.pdf – " && echo "kept-c 1"

# Asked again, "n" (No) closes it without saving.
activate "$main"; xdotool key ctrl+w
ask=$(other) && echo "asked-again 1"
xdotool key n
gone "$ask"
i=0
while [ $i -lt 100 ] && xdotool getwindowname "$main" | grep -q "^c\.pdf – "; do sleep 0.1; i=$((i + 1)); done
xdotool getwindowname "$main" | grep -q "^b\.pdf – " && echo "closed-c 1"

# Closing the window asks whether to quit; Return answers "Beenden" and the program ends.
activate "$main"; xdotool key ctrl+q
ask=$(other) && echo "asked-quit 1"
xdotool key Return
i=0
while [ $i -lt 100 ] && kill -0 $pid 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if kill -0 $pid 2>/dev/null; then
  echo "still-running"
  xdotool search --name "." getwindowname %@ 2>/dev/null | head
  kill $pid
  sleep 2
  kill -0 $pid 2>/dev/null && kill -9 $pid
fi
wait $pid
echo "exit $?"
show_logs "$work/first.log" "$work/second.log" "$work/third.log"
