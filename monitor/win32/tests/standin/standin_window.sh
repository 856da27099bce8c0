#!/usr/bin/env bash
# The real wiremon.exe reading from the stand-in board driver, on the display that on_display
# provides, inside with_standin: the grid and Edit1 show the bytes set in the driver's memory,
# every read is one open, one request and one close, in whole ticks of 42 in order; pulling the
# board (stopping the driver's service) shows FF everywhere, and plugging it in again brings the
# reads back, with the program running throughout; the status line says which. Leaves the
# screenshots in ARTIFACTS/wiremon-windows-standin-*.png.
# Usage: on_display with_standin WINE DRIVER CONTROL standin_window.sh WINE WIREMON_EXE PROBE_EXE ARTIFACTS
set -euo pipefail
wine=$1 wiremon=$2 probe=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"

# The 40 bytes from 0x0119 on: the temperature's low and high byte first; rows 20-38 repeat rows
# 1-19, which differ from each other, so that the screenshot shows which rows must look alike.
repeated_a="01 23 45 67 89 AB CD EF 10 32 54 76 98 BA DC FE 5A A5 00"
memory_a="91 $repeated_a $repeated_a 3C"  # 0x0191: 25.0625 degrees
repeated_b="08 DC BA 98 76 54 32 10 EF CD AB 89 67 45 23 01 A5 5A FF"
memory_b="5F $repeated_b $repeated_b C3"  # 0x085F: -95 sixteenths, -5.9375 degrees
memory_none=$(printf 'FF %.0s' {1..40})

control() { "$wine" "$KORVO_STANDIN_CONTROL" "$@" </dev/null | tr -d '\r'; }
hex() { tr -d ' ' <<<"$1"; }

"$wine" "$wiremon" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

alive() {
  if ! kill -0 $pid 2>/dev/null; then
    wait $pid && status=0 || status=$?
    echo "wiremon.exe ended $1 (exit code $status)"
    exit 1
  fi
}

# Waits, up to a minute, until Edit1 shows TEXT: a whole tick has then shown what it read.
await_edit() {
  local text=$1 edit="" deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    alive "while waiting for Edit1 to show $text"
    edit=$("$wine" "$probe" 2>/dev/null | tr -d '\r' | sed -n 's/^edit //p') || true
    [ "$edit" = "$text" ] && return 0
    sleep 0.5
  done
  echo "Edit1 shows '$edit', not '$text', after a minute; the driver's log ends:"
  control log | tail -n 6
  exit 1
}

# The screenshot NAME against Edit1's TEXT, the grid's rows, the first 39 of MEMORY, and the
# status line's STATUS.
check_window() {
  local name=$1 text=$2 status=$4 memory
  memory=$(hex "$3")
  local shot=$artifacts/wiremon-windows-standin-$name.png probe_output
  sleep 1  # the repaint of the tick just shown
  probe_output=$("$wine" "$probe" | tr -d '\r')
  echo "$probe_output"
  import -window root "$shot"
  /usr/bin/convert "$shot" ppm:- |
    /usr/bin/python3 "$here/../check_screenshot.py" "$probe_output" "$text" "${memory:0:78}" \
      "$status"
  echo "screenshot: $shot"
}

# The reads since the log was last taken must all serve MEMORY; the log is taken until it holds
# three whole ticks (up to a minute).
check_reads() {
  local memory log
  memory=$(hex "$1")
  log=$(mktemp)
  control log >/dev/null
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    sleep 1
    alive "while its reads were logged"
    control log >>"$log"
    /usr/bin/python3 "$here/check_reads.py" "$memory" 3 <"$log" && status=0 || status=$?
    if [ $status -ne 3 ]; then
      rm -f "$log"
      return $status
    fi
  done
  rm -f "$log"
  echo "fewer than three whole ticks logged in a minute"
  return 1
}

echo "== board plugged in"
control write 0119 $memory_a
await_edit 25.0625
check_reads "$memory_a"
check_window plugged 25.0625 "$memory_a" 'polling \\.\korvo-0'

echo "== board pulled"
control pull
await_edit -127.9375
check_window pulled -127.9375 "$memory_none" "no board"

echo "== board plugged in again"
control plug
control write 0119 $memory_b
await_edit -5.9375
check_reads "$memory_b"
check_window replugged -5.9375 "$memory_b" 'polling \\.\korvo-0'
alive "before the end of the test"
