#!/usr/bin/env bash
# Usage: on_display status_line.sh WIREMON FAKE_LIBUSB_BOARD
# The real wiremon's window against the preloaded fake board (monitor/core/tests/
# fake_libusb_board.cpp), as the screen shows it: its status line says "no board" with none
# attached, "access refused" for a board this user may not open, "polling 0547:2131 at 001:004"
# for a board it reads, as --list names it, and "loading" while --load runs before the ticks.
# The text is told by the width of its ink in a screenshot, against the same text drawn by
# ImageMagick in the window's font (Liberation Sans, which stands in for the design font, 11
# pixels): the texts differ by 9 pixels and more, the two drawings of one text by up to 5
# (hinting).
set -euo pipefail
wiremon=$1 fake=$2
source "$(dirname "$(realpath "$0")")/screen_lib.sh"

# The width of the ink on the status line (the form puts it at 8,2, 233x13), 0 for none.
shown_width() {
  grab 8 2 233 13 "$dir/status.png" || { echo 0; return; }
  ink_width "$dir/status.png" 200
}

failed=0
# start BOARDS ARGS...: the window with those boards (colon-separated folders, "" for none).
start() {
  local boards=$1
  shift
  env LD_PRELOAD="$fake" ${boards:+KORVO_FAKE_BOARD="$boards"} "$wiremon" "$@" 2>"$dir/stderr" &
  pid=$!
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}
# expect NAME TEXT: the status line shows TEXT within a minute.
expect() {
  local name=$1 text=$2 expected shown tries=0
  expected=$(drawn_width "$text")
  until shown=$(shown_width) && [ $((shown - expected)) -ge -5 ] && [ $((shown - expected)) -le 5 ]; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
      echo "$name: the status line's ink is $shown pixels wide, not the $expected of \"$text\""
      failed=1
      return
    fi
    sleep 0.2
  done
  echo "$name: \"$text\", $shown pixels of ink ($expected drawn)"
}

start ""
expect no_board "no board"
stop
mkdir "$dir/refused" "$dir/present"
touch "$dir/refused/denied"
start "$dir/refused"
expect refused "access refused"
stop
start "$dir/present"
expect present "polling 0547:2131 at 001:004"
stop

# --load before the window's ticks: the load waits at its first transfer while DIR/pause exists.
touch "$dir/present/pause"
start "$dir/present" --load B6INT --window
expect loading "loading"
rm "$dir/present/pause"
expect loaded "polling 0547:2131 at 001:004"
stop
grep -q "^wiremon: loaded B6INT" "$dir/stderr" || { echo "the load did not end well:"; cat "$dir/stderr"; failed=1; }
exit $failed
