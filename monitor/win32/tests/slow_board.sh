#!/usr/bin/env bash
# wiremon.exe's window against a simulated board slower than the interval (0.5 ms a transfer,
# 21 ms a tick), for 1 s: the window still gets to its messages between ticks, and so to the
# close that ends the run. When the ticks start is the scheduler's unit tests' business, their
# pace the benchmark's (bench/monitor_bench).
# Usage: on_display slow_board.sh WINE SIMULATED_EXE
set -euo pipefail
wine=$1 simulated=$2
report=$("$wine" "$simulated" --transfer-us 500 --seconds 1 </dev/null | tr -d '\r')
echo "$report"
grep -q '^requests [1-9]' <<<"$report" || { echo "no requests reported"; exit 1; }
