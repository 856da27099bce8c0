#!/usr/bin/env bash
# Usage: on_display status_line.sh WIREMON FAKE_LIBUSB_BOARD
# The real wiremon's window against the preloaded fake board (monitor/core/tests/
# fake_libusb_board.cpp), as the screen shows it: its status line says "no board" with none
# attached, "access refused" for a board this user may not open, and "polling 0547:2131 at
# 001:004" for a board it reads, as --list names it. The text is told by the width of its ink in a
# screenshot, against the same text drawn by ImageMagick in the window's font (Liberation Sans,
# which stands in for the design font, 11 pixels): the three texts differ by 30 pixels and more,
# the two drawings of one text by up to 5 (hinting).
set -euo pipefail
wiremon=$1 fake=$2
dir=$(mktemp -d)
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR=$dir/runtime QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WIREMON_DEVICE
# A sanitizer build would refuse the preloaded fake board ahead of its runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/system_leaks.supp:print_suppressions=0
pid=
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT

# The width of the ink of TEXT as ImageMagick draws it in the window's font.
drawn_width() {
  convert -background white -fill black -font Liberation-Sans -pointsize 11 -density 72 \
    label:"$1" -trim -format %w info:
}

# The width of the ink on the status line (the form puts it at 8,2, 233x13), 0 for none.
shown_width() {
  local window x y
  window=$(xwininfo -name One-Wire-Test 2>/dev/null) || { echo 0; return; }
  x=$(echo "$window" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(echo "$window" | awk '/Absolute upper-left Y/ {print $NF}')
  import -window root -crop "233x13+$((x + 8))+$((y + 2))" +repage "$dir/status.png" 2>/dev/null
  convert "$dir/status.png" -colorspace gray -threshold 60% -format '%@' info: |
    awk -F'[x+]' '{print ($1 > 200 ? 0 : $1)}'
}

failed=0
# check NAME TEXT BOARDS: the window with those boards (colon-separated folders, "" for none)
# shows TEXT on its status line within a minute.
check() {
  local name=$1 text=$2 boards=$3 expected shown tries=0
  expected=$(drawn_width "$text")
  env LD_PRELOAD="$fake" ${boards:+KORVO_FAKE_BOARD="$boards"} "$wiremon" 2>"$dir/stderr" &
  pid=$!
  until shown=$(shown_width) && [ $((shown - expected)) -ge -5 ] && [ $((shown - expected)) -le 5 ]; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
      echo "$name: the status line's ink is $shown pixels wide, not the $expected of \"$text\""
      cp "$dir/status.png" "${ARTIFACTS:-$dir}/status-$name.png" 2>/dev/null || true
      failed=1
      break
    fi
    sleep 0.2
  done
  [ $tries -gt 300 ] || echo "$name: \"$text\", $shown pixels of ink ($expected drawn)"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}

check no_board "no board" ""
mkdir "$dir/refused" "$dir/present"
touch "$dir/refused/denied"
check refused "access refused" "$dir/refused"
check present "polling 0547:2131 at 001:004" "$dir/present"
exit $failed
