#!/bin/sh
# Usage: screenshot.sh PROGRAM OUTPUT.png
# Runs PROGRAM (the window with a simulated board) under a window manager on the X display it is
# given (meant for monitor/core/tests/on_display), checks that the framed window stands at 509,1
# with an outer size of 257x736, saves a picture of it, frame included, and checks what its client
# area shows: text in every grid row, nothing to the right of the grid, and no label reaching into
# the grid.
set -eu
program=$1
output=$2
mkdir -p "$(dirname "$output")"
work=$(mktemp -d)

# Polls COMMAND every 0.1 s for up to 10 s.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || return 1
    sleep 0.1
  done
}

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
  { echo "screenshot: the window manager did not start" >&2; exit 1; }

"$program" &
pid=$!

# The outer rectangle, WIDTHxHEIGHT+X+Y, from the client's place and the frame extents.
outer() {
  info=$(xwininfo -name One-Wire-Test 2>/dev/null) || return 1
  extents=$(xprop -name One-Wire-Test _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ,)
  [ -n "$extents" ] || return 1
  set -- $extents
  echo "$info" | awk -v l="$1" -v r="$2" -v t="$3" -v b="$4" '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF}
    END {printf "%dx%d+%d+%d\n", w + l + r, h + t + b, x - l, y - t}'
}
framed_in_place() { [ "$(outer)" = 257x736+509+1 ]; }

if ! wait_for framed_in_place; then
  echo "screenshot: outer rectangle is '$(outer || true)', expected 257x736+509+1" >&2
  exit 1
fi
sleep 1 # a few hundred ticks, and their repaint
kill -0 "$pid" # still running: the poll has not crashed it

import -window root -crop 257x736+509+1 +repage "png:$output"
echo "screenshot: $output, 257x736 at 509,1 with its frame"

# Client coordinates from here on: the frame's left and top extents place the client in the
# picture. The form puts the grid (65x625) at 128,24 in the group box, and that at 7,18.
set -- $(xprop -name One-Wire-Test _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ,)
client_x=$1
client_y=$3
grid_x=$((7 + 128))
grid_y=$((18 + 24))
failed=0
fail() {
  echo "screenshot: $*" >&2
  failed=1
}
# Saves the client's rectangle W H X Y as FILE.
crop() { # w h x y file
  convert "$output" -crop "$1x$2+$(($3 + client_x))+$(($4 + client_y))" +repage "png:$5"
}
colours() { crop "$@" "$work/area.png" && identify -format '%k' "$work/area.png"; }

# Each row: a 14-pixel cell, then a 2-pixel line; the viewport starts inside a 1-pixel border.
# One line per row: the darkest pixel of its cell, in percent.
crop 63 $((39 * 16)) $((grid_x + 1)) $((grid_y + 1)) "$work/rows.png"
convert "$work/rows.png" -colorspace gray -crop 63x16 +repage -gravity north -crop 63x14+0+0 \
  -format '%[fx:int(100*minima)]\n' info: >"$work/darkest"
[ "$(wc -l <"$work/darkest")" -eq 39 ] || fail "the grid's rows could not be measured"
row=0
while read -r darkest; do
  [ "$darkest" -lt 40 ] || fail "grid row $row shows no text (darkest pixel at $darkest %)"
  row=$((row + 1))
done <"$work/darkest"

# From the grid's right border to the group box's frame.
n=$(colours $((7 + 234 - 4 - grid_x - 65)) 625 $((grid_x + 65)) "$grid_y")
[ "$n" -eq 1 ] || fail "the area right of the grid holds $n colours"

# The labels stand beside rows 0 to 8 and end 4 pixels left of the grid: that gap is plain, and
# the grid's border and the blank start of its cells look the same beside the labels as below
# them (rows 1-8 against rows 11-18; row 0 is the current cell and drawn apart).
n=$(colours 4 $((9 * 16)) $((grid_x - 4)) "$grid_y")
[ "$n" -eq 1 ] || fail "a label runs into the 4 pixels before the grid"
crop 3 $((8 * 16)) "$grid_x" $((grid_y + 1 + 16)) "$work/beside.png"
crop 3 $((8 * 16)) "$grid_x" $((grid_y + 1 + 16 * 11)) "$work/below.png"
differing=$(compare -metric AE "$work/beside.png" "$work/below.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "$differing pixels of the grid's left edge differ beside the labels"

exit "$failed"
