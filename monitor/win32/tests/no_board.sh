#!/usr/bin/env bash
# The real wiremon.exe with no board, on the display that on_display provides: it must still run
# after 10 s, show the outer rectangle of the form, "-127.9375" in Edit1, and "FF" in every grid
# row. Leaves the screenshot in ARTIFACTS/wiremon-windows.png.
# Usage: on_display no_board.sh WINE WIREMON_EXE PROBE_EXE ARTIFACTS
set -euo pipefail
wine=$1 wiremon=$2 probe=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"
shot=$artifacts/wiremon-windows.png

"$wine" "$wiremon" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 10
if ! kill -0 $pid 2>/dev/null; then
  wait $pid && status=0 || status=$?
  echo "wiremon.exe ended within 10 s (exit code $status)"
  exit 1
fi

probe_output=$("$wine" "$probe" | tr -d '\r')
echo "$probe_output"
import -window root "$shot"
/usr/bin/convert "$shot" ppm:- | /usr/bin/python3 "$here/check_screenshot.py" "$probe_output"
echo "screenshot: $shot"
