#!/usr/bin/env bash
# Usage: on_display watch_window.sh WIREMON FAKE_LIBUSB_BOARD SYMBOLS_FOLDER
# The real wiremon's window with a watch list against the preloaded fake board (monitor/core/
# tests/fake_libusb_board.cpp), whose memory holds counter.c's variables where its sdcc build
# placed them, as the screen shows it: a row per value, its name and value as --print shows them,
# and the value that changed last on a yellow ground until the next change. A text is told by the
# width of its ink in a screenshot against the same text drawn by ImageMagick in the window's font
# (as status_line.sh does); the ground by its colour.
set -euo pipefail
wiremon=$1 fake=$2 symbols=$3
source "$(dirname "$(realpath "$0")")/screen_lib.sh"

mkdir "$dir/board"
python3 -c '
import struct, sys
m = bytearray(256) * 256
m[0x1800:0x1813] = (bytes([0x42, 0xFE]) + struct.pack("<HhIi", 514, -3, 4000000000, -123456789)
                    + bytes([1, 2, 3, 4, 200]))
sys.stdout.buffer.write(m)' >"$dir/board/memory"
# poke ADDRESS BYTE...: the board's memory changes, as its firmware would change it.
poke() {
  python3 - "$dir/board/memory" "$@" <<'PY'
import sys
with open(sys.argv[1], "r+b") as memory:
    memory.seek(int(sys.argv[2], 16))
    memory.write(bytes(int(b, 16) for b in sys.argv[3:]))
PY
}

env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$dir/board" "$wiremon" --symbols "$symbols/counter.cdb" \
  --watch ticks --watch delta --watch counter8 --watch 180E-1811 2>"$dir/stderr" &
pid=$!

# The form: GroupBox1 at 7,18, the grid at 4,24 in it, a frame of 1; the header row and each row
# 16 pixels high, a cell 14; the columns 54, 46 and 124 wide.
# cell ROW COLUMN: the screenshot of that cell (COLUMN 0 name, 2 value) in $dir/cell.png.
cell() {
  local left width
  if [ "$2" = 0 ]; then left=0 width=54; else left=100 width=124; fi
  grab $((12 + left)) $((43 + 16 + 16 * $1)) "$width" 14 "$dir/cell.png"
}
ink() { # of the cell, 0 for none
  ink_width "$dir/cell.png" 100
}
yellow() { # pixels of the cell on the changed ground
  convert "$dir/cell.png" -format %c histogram:info:- | awk '/#FFFF00/ {n += $1} END {print n + 0}'
}

failed=0
# expect NAME ROW COLUMN TEXT MARKED: the cell shows TEXT (its ink within 5 pixels of the
# drawing's), on the yellow ground or not (MARKED yes/no), within a minute.
expect() {
  local name=$1 row=$2 column=$3 text=$4 marked=$5 expected shown ground until=$((SECONDS + 60))
  expected=$(drawn_width "$text")
  until cell "$row" "$column" && shown=$(ink) && ground=$(yellow) &&
    [ $((shown - expected)) -ge -5 ] && [ $((shown - expected)) -le 5 ] &&
    if [ "$marked" = yes ]; then [ "$ground" -gt 500 ]; else [ "$ground" = 0 ]; fi; do
    if [ $SECONDS -gt $until ]; then
      echo "$name: row $row's cell has ${shown:-no} pixels of ink, not the $expected of \"$text\"," \
        "and ${ground:-no} yellow pixels (marked: $marked)"
      failed=1
      return
    fi
    sleep 0.2
  done
  echo "$name: row $row shows \"$text\", $shown pixels of ink ($expected drawn), marked: $marked"
}

expect "name" 0 0 "ticks" no
expect "u16" 0 2 "514 (0x0202)" no
expect "name" 1 0 "delta" no
expect "i16" 1 2 "-3 (0xFFFD)" no
expect "u8" 2 2 "200 (0xC8)" no
expect "bytes" 3 2 "01 02 03 04" no
poke 1804 FC
expect "changed" 1 2 "-4 (0xFFFC)" yes
expect "unchanged" 0 2 "514 (0x0202)" no
poke 180F 09 08
expect "changed next" 3 2 "01 09 08 04" yes
expect "no longer marked" 1 2 "-4 (0xFFFC)" no
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ ! -s "$dir/stderr" ] || { echo "standard error:"; cat "$dir/stderr"; failed=1; }
exit $failed
