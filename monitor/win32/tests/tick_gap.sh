#!/usr/bin/env bash
# wiremon.exe's window against a simulated board that answers at once, for 2 s: its ticks start
# at least 10 ms apart, start to start (Wine's timers do not hold back a late tick's successor).
# Then against a slow one, for 1 s.
# Usage: on_display tick_gap.sh WINE SIMULATED_EXE
set -euo pipefail
wine=$1 simulated=$2
report=$("$wine" "$simulated" --seconds 2 </dev/null | tr -d '\r')
echo "$report"
echo "$report" | awk '/^gaps under/ {
    seen = 1
    if ($5 > 1) { print $5 " of " $7 " ticks started less than " $3 " ms after the one before"; bad = 1 }
  }
  END { if (!seen) print "no gap reported"; exit bad || !seen }'

# Against a board slower than the interval (0.5 ms a transfer, 21 ms a tick) the window still
# gets to its messages between ticks, and so to the close that ends the run.
if ! slow=$(timeout 60 "$wine" "$simulated" --transfer-us 500 --seconds 1 </dev/null | tr -d '\r'); then
  echo "the window against a slow board did not close within 60 s"
  exit 1
fi
echo "$slow"
