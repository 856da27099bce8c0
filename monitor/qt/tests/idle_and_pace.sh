#!/usr/bin/env bash
# Usage: idle_and_pace.sh WIREMON WIREMON_SIMULATED
# The poll's pace through the real programs, on Qt's offscreen platform:
# - the real wiremon on the real USB stack with no board for 10 s: where libusb has hotplug
#   notifications the poll stops, so its window thread hardly wakes up (counted in
#   /proc/PID/task/PID/sched; a ticking window wakes 100 times a second);
# - a board arriving after 1.5 s (the simulated one, known absent until then, as with hotplug):
#   one tick before it, finding no board, and the next tick at once when it arrives; the log gets
#   the all-empty line and then the board's line;
# - ticks start at least 10 ms apart, start to start. The board sees a tick begin a moment after
#   the window starts it, so one gap may come out short where the process was held in between
#   (a loaded machine); a timer that catches up or runs early makes many.
set -euo pipefail
wiremon=$1 simulated=$2
dir=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
chmod 700 "$dir"
export XDG_RUNTIME_DIR=$dir QT_QPA_PLATFORM=offscreen
failed=0

# Voluntary and involuntary context switches of the main thread: each wake-up is one.
switches() {
  awk '/^nr_(voluntary|involuntary)_switches/ {n += $3} END {print n}' "/proc/$1/task/$1/sched"
}
"$wiremon" 2>/dev/null &
pid=$!
sleep 2
before=$(switches $pid)
sleep 10
after=$(switches $pid)
kill $pid
wait $pid 2>/dev/null || true
wakeups=$((after - before))
echo "no board: $wakeups wake-ups of the window thread in 10 s"
if [ $wakeups -gt 100 ]; then
  echo "no board: the window keeps waking up (a tick every 10 ms makes 1000)"
  failed=1
fi

"$simulated" --arrive-ms 1500 --seconds 1 --log "$dir/log.csv" >"$dir/arrival" 2>/dev/null
cat "$dir/arrival"
awk '
  /^ticks before arrival/ {
    if ($4 != 1) { print "arrival: " $4 " ticks before the board arrived, not 1"; bad = 1 }
    if ($9 < 0 || $9 > 10) { print "arrival: the first tick came " $9 " ms after it"; bad = 1 }
    seen = 1
  }
  /^gaps under/ {
    if ($5 > 1) { print $5 " of " $7 " ticks started less than " $3 " ms after the one before"; bad = 1 }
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

"$simulated" --seconds 3 >"$dir/pace" 2>/dev/null
cat "$dir/pace"
awk '/^gaps under/ {
       seen = 1
       if ($5 > 1) { print $5 " of " $7 " ticks started less than " $3 " ms after the one before"; bad = 1 }
     }
     END { exit bad || !seen }' "$dir/pace" || failed=1
exit $failed
