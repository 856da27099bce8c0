#!/usr/bin/env bash
# The real wiremon.exe with no driver: a read whose open fails ends its tick, so each tick opens
# the device once. Counted in Wine's trace of CreateFileW over a few seconds of the window: with
# ticks at least 10 ms apart, at most 100 opens a second (42 opens a tick would be far more).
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
before=$(opens)
started=$(date +%s%N)
sleep 4
after=$(opens)
ended=$(date +%s%N)
awk -v n=$((after - before)) -v ns=$((ended - started)) 'BEGIN {
  rate = n / (ns / 1e9)
  printf "%d opens of the device in %.2f s: %.1f a second\n", n, ns / 1e9, rate
  if (n == 0) { print "no open at all: the window does not poll"; exit 1 }
  if (rate > 101) { print "more than one open a tick"; exit 1 }
}'
