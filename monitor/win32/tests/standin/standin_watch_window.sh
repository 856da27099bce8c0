#!/usr/bin/env bash
# The real wiremon.exe with a watch list, reading from the stand-in board driver, on the display
# that on_display provides, inside with_standin: the grid shows a row per value (ink in each
# value cell), no value marked after the first ticks, then the value the driver's memory changes
# on the yellow ground of a change, and no other, until another value changes. Leaves the screenshots in
# ARTIFACTS/wiremon-windows-watch-*.png.
# Usage: on_display with_standin WINE DRIVER CONTROL standin_watch_window.sh WINE WIREMON_EXE PROBE_EXE ARTIFACTS
set -euo pipefail
wine=$1 wiremon=$2 probe=$3 artifacts=$4
mkdir -p "$artifacts"
control() { "$wine" "$KORVO_STANDIN_CONTROL" "$@" </dev/null | tr -d '\r'; }

control fill 00 >/dev/null
control write 1802 02 02 AB 00 >/dev/null
"$wine" "$wiremon" --watch t=1802:u16 --watch 1804-1805 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

# shot NAME: the screenshot, and the grid's client area on the screen in LEFT TOP.
shot() {
  local grid
  grid=$("$wine" "$probe" 2>/dev/null | tr -d '\r' | sed -n 's/^grid //p') || return 1
  read -r left top _ <<<"$grid"
  import -window root "$artifacts/wiremon-windows-watch-$1.png"
}
# ROW's value cell (the form's columns: 54 and 46 wide before it; a header row and rows of 16
# pixels, cells of 14): its ink (dark pixels) and its yellow pixels.
cell() {
  /usr/bin/convert "$artifacts/wiremon-windows-watch-$1.png" \
    -crop "90x14+$((left + 100))+$((top + 16 + 16 * $2))" +repage "$artifacts/cell.png"
  ink=$(/usr/bin/convert "$artifacts/cell.png" -colorspace gray -threshold 50% -negate \
    -format '%[fx:round(mean*w*h)]' info:)
  yellow=$(/usr/bin/convert "$artifacts/cell.png" -format %c histogram:info:- |
    awk '/#FFFF00/ {n += $1} END {print n + 0}')
}
# await NAME MARKED0 MARKED1: within a minute both value cells carry ink and each is yellow or not.
failed=0
await() {
  local name=$1 deadline=$((SECONDS + 60)) row ok
  while [ $SECONDS -lt $deadline ]; do
    kill -0 $pid 2>/dev/null || { echo "wiremon.exe ended"; exit 1; }
    sleep 1
    shot "${name// /-}" || continue
    ok=yes
    for row in 0 1; do
      cell "${name// /-}" $row
      local want=${2}
      [ $row = 1 ] && want=$3
      [ "$ink" -gt 20 ] || ok=no
      if [ "$want" = yes ]; then [ "$yellow" -gt 500 ] || ok=no; else [ "$yellow" = 0 ] || ok=no; fi
    done
    if [ $ok = yes ]; then
      echo "$name: both rows show a value, marked: row 0 $2, row 1 $3"
      return
    fi
  done
  echo "$name: row 1's value cell has $ink dark and $yellow yellow pixels (marked: row 0 $2, row 1 $3)"
  failed=1
}
await first no no
control write 1805 01 >/dev/null
await changed no yes
control write 1802 03 >/dev/null
await "changed again" yes no
exit $failed
