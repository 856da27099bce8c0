#!/usr/bin/env bash
# Usage: on_display held_read.sh WIREMON FAKE_LIBUSB_BOARD
# The real wiremon's window, under a window manager, against a board that never answers (the
# preloaded fake board holding every transfer until libusb's timeout ends it): the ticks go on,
# one timed-out read each, and closing the window cancels the read in flight, once, instead of
# waiting out its timeout. The fake board logs each transfer, timeout and cancel.
set -euo pipefail
wiremon=$1 fake=$2
dir=$(mktemp -d)
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR=$dir/runtime
# A sanitizer build would refuse the preloaded fake board ahead of its runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/system_leaks.supp:print_suppressions=0
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" ${pid:-} 2>/dev/null || true; rm -rf "$dir"' EXIT

# Polls COMMAND every 0.1 s for up to a minute.
wait_for() {
  local tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || return 1
    sleep 0.1
  done
}

wait_for wmctrl -m || { echo "the window manager did not start"; exit 1; }
LD_PRELOAD=$fake KORVO_FAKE_BOARD=$dir KORVO_FAKE_BOARD_HOLD=1 "$wiremon" 2>"$dir/stderr" &
pid=$!
wait_for sh -c 'wmctrl -l | grep -q One-Wire-Test' || { echo "no window within a minute"; cat "$dir/stderr"; exit 1; }
wait_for grep -q '^timed out$' "$dir/log" || { echo "no read timed out within a minute"; exit 1; }
wmctrl -c One-Wire-Test
status=0
wait "$pid" || status=$?
pid=
failed=0
if [ $status -ne 0 ]; then
  echo "wiremon ended with exit code $status after the close"
  failed=1
fi
if [ -s "$dir/stderr" ]; then
  echo "wiremon wrote to standard error:"
  cat "$dir/stderr"
  failed=1
fi
# Every tick: its first read held until it timed out; then the close's cancel of the last one.
awk '
  NR % 2 == 1 && $0 != "held 0119 1" { bad = 1 }
  NR % 2 == 0 && $0 != "timed out" && $0 != "cancelled" { bad = 1 }
  $0 == "cancelled" { cancels++; last = NR }
  END {
    if (bad || cancels != 1 || last != NR) {
      print "the board saw more than held reads that timed out, then one cancel:"
      exit 1
    }
  }' "$dir/log" || { tail -n 6 "$dir/log"; failed=1; }
exit $failed
