#!/bin/sh
# Runs inside Xvfb under openbox: starts zefPDF in language $3, grabs the ribbon, the file page
# and the open dialog as NAME.png and NAME.rgba (raw RGBA, its size in NAME.size) in WORKDIR.
# Usage: language_probe.sh PROGRAM WORKDIR LANG DIALOG-TITLE
prog=$1
work=$2
lang=$3
title=$4
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME/leer"

. "$(dirname "$0")/x11_probe_helpers.sh"

# Grabs the part X Y W H of the window $1 (relative to it) as $2.
grab() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  /usr/bin/python3 - "$work/$2" "$X" "$Y" "$3" "$4" "$5" "$6" <<'PY' && echo "grab-$2 1"
import sys
import time
from PIL import ImageGrab
out, wx, wy, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
# A window not painted yet is one colour; wait for its paint (bounded, about 10 s).
for _ in range(20):
    img = ImageGrab.grab().convert("RGBA").crop((wx + x, wy + y, wx + x + w, wy + y + h))
    if len(img.getcolors(2) or [0, 0]) > 1:
        break
    time.sleep(0.5)
img.save(out + ".png")
open(out + ".rgba", "wb").write(img.tobytes())
open(out + ".size", "w").write("%d %d\n" % img.size)
PY
}

# Waits until the window stops changing (the first paint, an opening dialog).
settle() { sleep "${1:-2}"; }

"$prog" --sprache="$lang" > "$work/program.log" 2>&1 &
pid=$!
main=$(window "^zefPDF ©") && echo "window 1"
activate "$main"
settle 3
grab "$main" ribbon 0 0 1240 150

# The file page opens from the application button left of the tabs.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 30)) $((Y + 25)) click 1
settle
grab "$main" backstage 0 0 1240 740
# Back to the document view by the arrow: Escape leaves the file page open.
xdotool mousemove $((X + 33)) $((Y + 42)) click 1
settle 1

activate "$main"; xdotool key ctrl+o
if dialog=$(window "^$title\$"); then
  echo "dialog 1"
  settle
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  grab "$dialog" opendialog 0 -38 "$WIDTH" $((HEIGHT + 20))
  xdotool key Escape
  settle 1
fi
# Quits from the file page: Ctrl+Q on the empty window leaves it open (noted, not mended here).
activate "$main"
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 30)) $((Y + 25)) click 1
settle 1
xdotool mousemove $((X + 60)) $((Y + 737)) click 1
settle 1
quit_program "$pid"
show_logs "$work/program.log"
