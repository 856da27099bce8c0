#!/usr/bin/env bash
# The real wiremon.exe with no board of either kind: a tick whose open fails ends at once, and
# then the window does no work of its own (no tick, no open of the device) until Windows tells it
# of changed devices (WM_DEVICECHANGE): then it looks for the board at once, in one tick, and finds
# none again. Counted in Wine's trace of CreateFileW of the legacy device, which every tick opens
# first.
# Usage: on_display one_open_without_driver.sh WINE WIREMON_EXE PROBE_EXE
set -euo pipefail
wine=$1 wiremon=$2 probe=$3
trace=$(mktemp)
trap 'rm -f "$trace"; kill $pid 2>/dev/null || true' EXIT
WINEDEBUG=trace+file "$wine" "$wiremon" 2>"$trace" &
pid=$!
start=$SECONDS
until "$wine" "$probe" >/dev/null 2>&1; do
  if [ $((SECONDS - start)) -ge 90 ]; then
    echo "no wiremon window within 90 s"
    exit 1
  fi
  sleep 1
done
opens() { grep -ac 'CreateFileW L"\\\\\\\\.\\\\korvo-0"' "$trace" || true; }
# The first tick, with its one open, comes 10 ms after the window.
deadline=$((SECONDS + 60))
until [ "$(opens)" -ge 1 ] || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
before=$(opens)
sleep 4
after=$(opens)
echo "opens of the device: $before in the first tick, $((after - before)) in the 4 s after it"
[ "$before" -eq 1 ] || { echo "the first tick did not open the device exactly once"; exit 1; }
[ "$after" -eq "$before" ] || { echo "the window went on looking for the board by itself"; exit 1; }

"$wine" "$probe" devices-changed
deadline=$((SECONDS + 60))
until [ "$(opens)" -gt "$after" ] || [ $SECONDS -ge $deadline ]; do sleep 0.5; done
sleep 2
told=$(opens)
echo "opens after one WM_DEVICECHANGE: $((told - after))"
[ "$told" -eq $((after + 1)) ] || { echo "not one tick for the change told"; exit 1; }
kill -0 $pid || { echo "wiremon.exe ended"; exit 1; }
