#!/bin/sh
# Usage: screenshot.sh PROGRAM OUTPUT.png
# Runs PROGRAM (the window with a simulated board) under a window manager on the X display it is
# given (meant for xvfb-run), checks that the framed window stands at 509,1 with an outer size of
# 257x736, and saves a picture of it, frame included.
set -eu
program=$1
output=$2
mkdir -p "$(dirname "$output")"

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
trap 'kill "$wm" "${pid:-}" 2>/dev/null || true' EXIT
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
colours=$(identify -format '%k' "$output")
echo "screenshot: $output, 257x736 at 509,1 with its frame, $colours colours"
[ "$colours" -gt 2 ] || { echo "screenshot: the window is blank" >&2; exit 1; }
