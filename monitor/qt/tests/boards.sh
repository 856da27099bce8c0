#!/usr/bin/env bash
# Choosing the board and the commands on its CPU and memory, through the real program and its
# libusb driver against the boards of fake_libusb_board (preloaded in place of libusb, see
# monitor/core/tests/fake_libusb_board.cpp): --list of two boards, of none and of one refused;
# --device and WIREMON_DEVICE choosing each of two; every writing command refused with two and no
# choice, nothing sent; a board of other IDs reached by its ID; refused access said once, never
# followed by "no board"; a second writer refused while a load runs, while a poll and the window
# read on and the load verifies; --hold, --run, --read (dump and raw) and --write against the
# board's memory and log. No message names a Windows device path.
# Usage: boards.sh WIREMON FAKE_BOARD_LIBRARY
set -uo pipefail
wiremon=$(realpath "$1")
fake=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/scratch_lib.sh"

# The memory of a fresh board: 00 01 02 ... FF, 256 times.
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 256)' >pattern.memory
# fresh NAME...: boards with that memory, empty logs.
fresh() {
  local name
  for name in "$@"; do
    rm -rf "$name"
    mkdir "$name"
    cp pattern.memory "$name/memory"
  done
}
# run BOARDS ARGS...: wiremon with the boards (colon-separated folders, "" for none); status,
# out, err.
run() {
  local boards=$1
  shift
  status=0
  env LD_PRELOAD="$fake" ${boards:+KORVO_FAKE_BOARD="$boards"} timeout 60 "$wiremon" "$@" \
    >out 2>err || status=$?
  cat err >>all.err
}
expect() { # NAME STATUS STDERR
  check "$1: exit code $status" [ "$status" = "$2" ]
  check "$1: message" [ "$(cat err)" = "$3" ]
}
refusal_of_two="wiremon: 2 boards match, so nothing was sent; choose one with --device:
  --device 001:004  (0547:2131)
  --device 001:005  (0547:2131)"
access_line="wiremon: the system refused access to the board 0547:2131 at 001:004; install the korvo-tools package or its udev rule 70-korvo.rules and replug the board (wiremon --list shows which boards may be opened)"

echo "== --list"
fresh a b
run a:b --list
expect "two" 0 ""
check "two: one line each" [ "$(cat out)" = "0547:2131 at 001:004: can be opened
0547:2131 at 001:005: can be opened" ]
run "" --list
expect "none" 0 ""
check "none: one line" [ "$(cat out)" = "no board attached with USB ID 0547:2131" ]
touch a/denied
run a:b --list
check "refused: marked" [ "$(cat out)" = "0547:2131 at 001:004: access refused
0547:2131 at 001:005: can be opened" ]
rm a/denied
run a:b --list --device 001:005
check "--device: the one it names" [ "$(cat out)" = "0547:2131 at 001:005: can be opened" ]

echo "== two boards and no choice: nothing written"
for args in "--load B6INT" "--write 0100=AA" "--hold" "--run"; do
  fresh a b
  read -ra words <<<"$args"
  run a:b "${words[@]}"
  expect "$args with two" 4 "$refusal_of_two"
  check "$args with two: nothing sent" [ ! -s a/log ] && [ ! -s b/log ]
done

echo "== --device and WIREMON_DEVICE choose each"
fresh a b
run a:b --device 001:005 --write 0100=A1A2
expect "write to 001:005" 0 "wiremon: wrote 2 bytes from 0x0100 to 0x0101 of 0547:2131 at 001:005, read back the same"
check "write to 001:005: its log" [ "$(cat b/log)" = "write 0100 A1 A2
read 0100 2" ]
check "write to 001:005: the other untouched" [ ! -s a/log ]
WIREMON_DEVICE=001:004 run a:b --write 0100=B1
expect "WIREMON_DEVICE=001:004" 0 "wiremon: wrote 1 byte at 0x0100 of 0547:2131 at 001:004, read back the same"
check "WIREMON_DEVICE=001:004: its log" [ "$(head -n 1 a/log)" = "write 0100 B1" ]
WIREMON_DEVICE=001:004 run a:b --device 001:005 --read 0100-0101
expect "--device over WIREMON_DEVICE" 0 ""
check "--device over WIREMON_DEVICE: b's bytes" [ "$(cat out)" = "$(printf '0100  A1 A2%42s  ..' '')" ]
WIREMON_DEVICE=korvo run a:b --print
expect "a bad WIREMON_DEVICE" 2 "wiremon: WIREMON_DEVICE='korvo' is not VID:PID, BUS:ADDRESS or a device path (wiremon --help lists the options)"
fresh a b
run a:b --device 001:005 --load B6INT
check "load into 0547:2131: exit code $status" [ "$status" = 0 ]
check "load into 0547:2131: its log" [ "$(head -n 1 b/log)" = "write 7F92 01" ]
check "load into 0547:2131: the other untouched" [ ! -s a/log ]

echo "== two boards: reading takes the first and names it"
fresh a b
printf '\x11\x22' | dd of=a/memory bs=1 seek=$((0x119)) conv=notrunc status=none
run a:b --print
expect "--print with two" 0 "wiremon: 2 boards match; using the first, 0547:2131 at 001:004 (--device chooses another)"
check "--print with two: the first board's bytes" [ "$(head -n 2 out | awk '{print $NF}' | tr '\n' ' ')" = "11 22 " ]
check "--print with two: the other not read" [ ! -s b/log ]
run a:b --print --device 001:005
check "--print --device 001:005: exit code $status" [ "$status" = 0 ]
check "--print --device 001:005: its bytes" [ "$(head -n 2 out | awk '{print $NF}' | tr '\n' ' ')" = "19 1A " ]

echo "== a board of other IDs"
fresh c
echo 1234:5678 >c/id
run c --list
check "other IDs: not listed unasked" [ "$(cat out)" = "no board attached with USB ID 0547:2131" ]
run c --load B6INT
expect "other IDs: not loaded unasked" 4 "wiremon: no board with USB ID 0547:2131; nothing was loaded"
WIREMON_DEVICE=1234:5678 run c --print
check "WIREMON_DEVICE=1234:5678 --print: exit code $status" [ "$status" = 0 ]
check "WIREMON_DEVICE=1234:5678 --print: its bytes" [ "$(head -n 1 out | awk '{print $NF}')" = 19 ]
run c --device 1234:5678 --hold
expect "--device 1234:5678 --hold" 0 "wiremon: 1234:5678 at 001:004: the CPU is held in reset (0x7F92 = 01)"
run c --device 1234:5679 --run
expect "--device 1234:5679" 4 "wiremon: no board with USB ID 1234:5679; nothing was sent"

echo "== no board"
run "" --print
expect "--print, none" 3 "wiremon: no board with USB ID 0547:2131"
check "--print, none: the rows as always" cmp out <(print_no_board)
run "" --load B6INT
expect "--load, none" 4 "wiremon: no board with USB ID 0547:2131; nothing was loaded"
run "" --read 0-F
expect "--read, none" 4 "wiremon: no board with USB ID 0547:2131; nothing was read"
run "" --device 003:009 --run
expect "--run at 003:009, none" 4 "wiremon: no board at 003:009; nothing was sent"

echo "== access refused: one line, no \"no board\""
fresh a
touch a/denied
for args in "--load B6INT" "--write 0=01" "--hold" "--read 0-1"; do
  read -ra words <<<"$args"
  run a "${words[@]}"
  expect "$args refused" 4 "$access_line"
done
check "refused: nothing sent" [ ! -s a/log ]
run a --print
expect "--print refused" 3 "$access_line"
check "--print refused: the rows as always" cmp out <(print_no_board)

echo "== a busy board"
fresh a
# The load holds the board and waits at its first transfer until a/pause goes.
touch a/pause
env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/a" timeout 120 "$wiremon" --load B6INT \
  >load.out 2>load.err &
load=$!
pids+=("$load")
wait_for [ -e a/paused ] || fail "the load never started"
for args in "--load B6INT" "--write 0100=AA" "--hold" "--run"; do
  read -ra words <<<"$args"
  run a "${words[@]}"
  expect "$args while loading" 4 "wiremon: board busy: another program is writing to 0547:2131 at 001:004; $([ "$args" = "--load B6INT" ] && echo "nothing was loaded" || echo "nothing was sent")"
done
run a --print
expect "--print while loading" 0 ""
env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/a" timeout 60 "$wiremon" --log window.csv \
  >window.out 2>window.err &
window=$!
pids+=("$window")
window_logged() { [ "$(cat window.csv 2>/dev/null | wc -l)" -ge 2 ]; }
wait_for window_logged || fail "the window logged nothing: $(cat window.err)"
rm a/pause
wait "$load"
load_status=$?
check "the load: exit code $load_status" [ "$load_status" = 0 ]
check "the load: verified" grep -q '^wiremon: loaded B6INT: .*, verified; the CPU runs' load.err
check "the load: the first request holds the CPU" [ "$(grep -m 1 '^write' a/log)" = "write 7F92 01" ]
check "the window: still polling" kill -0 "$window"
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
check "nothing written but by the load" [ "$(grep -c '^write 0100' a/log)" = 0 ]
run a --run
expect "--run after the load" 0 "wiremon: 0547:2131 at 001:004: the CPU runs (0x7F92 = 00)"

echo "== --hold, --run, --read, --write"
fresh a
for case in "--hold|write 7F92 01|the CPU is held in reset (0x7F92 = 01)" \
  "--run|write 7F92 00|the CPU runs (0x7F92 = 00)" \
  "--hold --prom-type C2|write E600 01|the CPU is held in reset (0xE600 = 01)" \
  "--run --prom-type=c2|write E600 00|the CPU runs (0xE600 = 00)"; do
  IFS='|' read -r args logged said <<<"$case"
  read -ra words <<<"$args"
  : >a/log
  run a "${words[@]}"
  expect "$args" 0 "wiremon: 0547:2131 at 001:004: $said"
  check "$args: one request" [ "$(cat a/log)" = "$logged" ]
done
run a --hold --prom-type B8
expect "--hold --prom-type B8" 2 "wiremon: 0xB8 is not a PROM type (B0, B2, B4, B6, C0 or C2)"
fresh a
run a --read 0FF8-1018
expect "--read" 0 ""
check "--read: the dump" [ "$(cat out)" = "0FF8  F8 F9 FA FB FC FD FE FF 00 01 02 03 04 05 06 07  ................
1008  08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17  ................
$(printf '1018  18%45s  .' '')" ]
run a --read 0030-0041
check "--read: ASCII" [ "$(cut -c 56- out | tr '\n' '|')" = "0123456789:;<=>?|@A|" ]
: >a/log
run a --read 0-FFFF --output ram.bin
expect "--read --output" 0 ""
check "--read --output: nothing on standard output" [ ! -s out ]
check "--read --output: the raw memory" cmp ram.bin a/memory
check "--read --output: 64-byte pieces" [ "$(grep -c '^read .* 64$' a/log)" = 1024 ]
run a --read 0-1 --output nowhere/ram.bin
expect "--read --output, unwritable" 2 "wiremon: cannot write 'nowhere/ram.bin'"
: >a/log
run a --write 1FC0=$(printf '%02X' {1..70})
check "--write 70 bytes: exit code $status" [ "$status" = 0 ]
check "--write 70 bytes: in 64-byte pieces, then read back" \
  [ "$(cut -d' ' -f1,2 a/log | tr '\n' '|')" = "write 1FC0|write 2000|read 1FC0|read 2000|" ]
check "--write 70 bytes: in memory" cmp <(od -An -v -tx1 -j $((0x1FC0)) -N 70 a/memory | tr -s ' \n' ' ') \
  <(printf ' %02x' {1..70} | tr -s ' \n' ' '; echo ' ' | tr -d '\n')
: >a/log
KORVO_FAKE_BOARD_CORRUPT=0102 run a --write 0100=0A0B0C0D
expect "--write that does not hold" 5 "wiremon: the write did not hold at 0x0102: wrote 0x0C, read 0x0D"
for args in "--write 7F90=00112233" "--write E600=00 --prom-type C2"; do
  read -ra words <<<"$args"
  : >a/log
  run a "${words[@]}"
  register=$([ "${words[2]:-}" = --prom-type ] && echo 0xE600 || echo 0x7F92)
  expect "$args" 2 "wiremon: $register is the CPU control register: --hold and --run write it; nothing was sent"
  check "$args: nothing sent" [ ! -s a/log ]
done
run a --write 7F90=00 --prom-type C2
check "--write 7F90 under C2: exit code $status" [ "$status" = 0 ]
KORVO_FAKE_BOARD_VANISH=0 run a --write 0100=0102
expect "--write, the board lost" 6 "wiremon: the board stopped answering at 0x0100; the write is incomplete"

check "no message names a Windows device path: $(grep -F '\' all.err)" \
  [ -z "$(grep -F '\' all.err)" ]
finish
