#!/usr/bin/env bash
# The real wiremon.exe with no board, on the display that on_display provides: it must show its
# window, still run 10 s after its start (or later, once the window is up), and show the outer
# rectangle of the form, "-127.9375" in Edit1, "FF" in every grid row and "no board" on the
# status line. Leaves the screenshot in ARTIFACTS/wiremon-windows.png.
# Usage: on_display no_board.sh WINE WIREMON_EXE PROBE_EXE ARTIFACTS
set -euo pipefail
wine=$1 wiremon=$2 probe=$3 artifacts=$4
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"
shot=$artifacts/wiremon-windows.png

"$wine" "$wiremon" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
start=$SECONDS

still_running() {
  kill -0 $pid 2>/dev/null && return
  wait $pid && status=0 || status=$?
  echo "wiremon.exe ended after $((SECONDS - start)) s (exit code $status)"
  exit 1
}

# A starting Wine session on a loaded machine can take well over 10 s to show the window: it is
# looked for once a second, for at most 90 s.
until "$wine" "$probe" >/dev/null 2>&1; do
  still_running
  if [ $((SECONDS - start)) -ge 90 ]; then
    echo "window_probe: no wiremon window within 90 s"
    exit 1
  fi
  sleep 1
done
[ $((SECONDS - start)) -ge 10 ] || sleep $((10 - (SECONDS - start)))
still_running

probe_output=$("$wine" "$probe" | tr -d '\r')
echo "$probe_output"
import -window root "$shot"
/usr/bin/convert "$shot" ppm:- | /usr/bin/python3 "$here/check_screenshot.py" "$probe_output"
echo "screenshot: $shot"
