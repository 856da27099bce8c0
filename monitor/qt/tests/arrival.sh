#!/usr/bin/env bash
# Usage: arrival.sh WIREMON_SIMULATED
# A board arriving while the poll is stopped, through the real program on Qt's offscreen platform:
# the simulated board is absent, as the driver knows (as with hotplug), until 500 ms after the
# first tick, then arrives, told through a descriptor. One tick comes before it, finding no board,
# and the ticks then stop until the arrival starts them again; the log gets the all-empty line and
# then the board's line. When the ticks come is the scheduler's unit tests' business, and the
# times the benchmark's (bench/monitor_bench).
set -euo pipefail
simulated=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 700 "$dir"
export XDG_RUNTIME_DIR=$dir QT_QPA_PLATFORM=offscreen
failed=0

"$simulated" --arrive-ms 500 --seconds 1 --log "$dir/log.csv" >"$dir/arrival" 2>/dev/null
cat "$dir/arrival"
awk '
  /^ticks before arrival/ {
    if ($4 != 1) { print "arrival: " $4 " ticks before the board arrived, not 1"; bad = 1 }
    if ($9 < 0) { print "arrival: no tick after it"; bad = 1 }
    seen = 1
  }
  END { if (!seen) print "arrival: no report"; exit bad || !seen }' "$dir/arrival" || failed=1
lines=$(wc -l <"$dir/log.csv")
second=$(sed -n 2p "$dir/log.csv" | cut -d, -f2-)
third=$(sed -n 3p "$dir/log.csv" | cut -d, -f5,6)
if [ "$lines" != 3 ] || [ "$second" != "$(printf ',%.0s' {1..42})" ] || [ "$third" != "91,01" ]; then
  echo "arrival: the log is not the header, the all-empty line and the board's line:"
  cut -c1-60 "$dir/log.csv"
  failed=1
fi
exit $failed
