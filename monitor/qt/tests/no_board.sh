#!/bin/sh
# Usage: no_board.sh WIREMON
# The real program on the real USB stack, on Qt's offscreen platform, with no board behind its
# device path: it keeps polling until stopped and says nothing (the one hint about refused access
# is allowed, for machines that have a board attached without the udev rule).
set -eu
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 700 "$dir"

status=0
XDG_RUNTIME_DIR=$dir QT_QPA_PLATFORM=offscreen timeout 3 "$program" >"$dir/out" 2>"$dir/err" ||
  status=$?
if [ "$status" != 124 ]; then
  echo "no_board: wiremon ended by itself with status $status" >&2
  cat "$dir/err" >&2
  exit 1
fi
if grep -v '^wiremon: the system refused access' "$dir/err" | grep -q . || [ -s "$dir/out" ]; then
  echo "no_board: wiremon printed:" >&2
  cat "$dir/out" "$dir/err" >&2
  exit 1
fi
echo "no_board: ran 3 s without a word"
