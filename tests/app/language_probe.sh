#!/bin/sh
# Runs inside Xvfb under openbox: starts zefPDF in language $3 and grabs the ribbon, the file
# page and the open dialog (see shot in x11_probe_helpers.sh) into WORKDIR; then quits. Prints
# one result line per step.
# Usage: language_probe.sh PROGRAM WORKDIR LANG OPEN-DIALOG-TITLE
prog=$1
work=$2
lang=$3
title=$4
export HOME="$work/zefpdf" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data"
export QT_QPA_PLATFORM=xcb
# The open dialog starts in the working folder: an empty one shows no file dates.
mkdir -p "$HOME/pdf"
cd "$HOME/pdf" || exit 1

. "$(dirname "$0")/x11_probe_helpers.sh"

# Clicks at X Y of the window $1.
click_at() {
  geometry "$1"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}

"$prog" --sprache="$lang" > "$work/program.log" 2>&1 &
pid=$!
main=$(window "^zefPDF ©") && echo "window 1"
# The start picture stays on top of the window for a moment.
window_gone "^zefPDF\$" && echo "splash gone 1"
activate "$main"
until_maximized "$main" && echo "maximized 1"
park_pointer
shot "$main" ribbon 0 30 1280 137

# The file page opens from the application button left of the tabs; its arrow leaves it.
click_at "$main" 33 44
park_pointer
shot "$main" backstage 0 30 1240 730
click_at "$main" 33 61
sleep 1

activate "$main"; xdotool key ctrl+o
if dialog=$(window "^$title\$"); then
  echo "dialog 1"
  activate "$dialog"
  park_pointer
  shot "$dialog" opendialog 0 0 0 0
  xdotool key Escape
  sleep 1
fi
# Quits from the file page ("Beenden" at its foot), asking again with Ctrl+Q if that missed.
activate "$main"
click_at "$main" 33 44
sleep 1
click_at "$main" 60 756
quit_program "$pid"
show_logs "$work/program.log"
