#!/usr/bin/env bash
# The real wiremon.exe against the stand-in board driver answering each read after 20 ms, after
# 90 ms, and never (holding each request until it is cancelled): its window handles the messages
# sent to it while the reads go on, and a close request ends the program, cancelling a held read.
# How long a message waits and how long the close takes is the benchmark's (bench/monitor_bench,
# which uses the same probe); this test prints the figures but does not judge them.
# Usage: on_display with_standin ... standin_response.sh WINE WIREMON_EXE PROBE_EXE RESPONSE_EXE
set -euo pipefail
wine=$1 wiremon=$2 probe=$3 response=$4

# A window manager, as on a desktop: without one, Wine waits up to 2 s for the withdrawal of a
# window it unmaps.
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT

control() { "$wine" "$KORVO_STANDIN_CONTROL" "$@" </dev/null | tr -d '\r'; }

control write 0119 91 01
failed=0
for delay in ${DELAYS:-20 90 hold}; do
  if [ "$delay" = hold ]; then control hold; else control delay "$delay"; fi
  "$wine" "$wiremon" &
  pid=$!
  start=$SECONDS
  until "$wine" "$probe" >/dev/null 2>&1; do
    if [ $((SECONDS - start)) -ge 90 ] || ! kill -0 $pid 2>/dev/null; then
      echo "$delay: no wiremon window within 90 s"
      exit 1
    fi
    sleep 1
  done
  control log >/dev/null
  report=$("$wine" "$response" 3 </dev/null | tr -d '\r') || { echo "$delay: $report"; exit 1; }
  wait $pid || true
  log=$(control log)
  echo "$delay: $(echo "$report" | tr '\n' ' ')"
  # Reads went on while the messages were handled; with the request held, the close cancelled it.
  if ! grep -q '^read 01[1-4][0-9A-F] ' <<<"$log"; then
    echo "$delay: no read answered or held during the run; the log ends:"
    tail -n 5 <<<"$log"
    failed=1
  fi
  if [ "$delay" = hold ] && [ "$(tail -n 2 <<<"$log" | tr '\n' ' ')" != "cancelled close " ]; then
    echo "hold: the log does not end in the cancelled read: $(tail -n 3 <<<"$log" | tr '\n' ' ')"
    failed=1
  fi
done
exit $failed
