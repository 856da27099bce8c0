#!/usr/bin/env bash
# The watch list through the real program and its libusb driver against a board of
# fake_libusb_board (preloaded in place of libusb, see monitor/core/tests/fake_libusb_board.cpp)
# whose memory holds known values where the sdcc build of symbols/counter.c placed its variables:
# --print and --log of every variable by --symbols (the debug file and the map), of names, typed
# addresses and ranges by --watch and --watch-file; one transfer per contiguous run; the refused
# internal-RAM variable and the other wrong SPECs, with nothing read; files that cannot be read
# (for root also as nobody); no board.
# Usage: watch.sh WIREMON FAKE_BOARD_LIBRARY SYMBOLS_FOLDER
set -uo pipefail
wiremon=$(realpath "$1")
fake=$(realpath "$2")
symbols=$(realpath "$3")
source "$(dirname "$(realpath "$0")")/scratch_lib.sh"

# The board: 00 01 ... FF repeated, and at 0x1800 the values of counter.c's variables as sdcc
# stores them (little-endian).
mkdir board
python3 -c '
import struct, sys
m = bytearray(range(256)) * 256
m[0x1800:0x1813] = (bytes([0x42, 0xFE]) + struct.pack("<HhIi", 514, -3, 4000000000, -123456789)
                    + bytes([1, 2, 3, 4, 200]))
sys.stdout.buffer.write(m)' >board/memory
# run ARGS...: wiremon with the board; status, out, err, and the board's log of this run in
# transfers.
run() {
  status=0
  rm -f board/log
  env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/board" timeout 60 "$wiremon" "$@" \
    >out 2>err || status=$?
  touch board/log
  cp board/log transfers
}
expect() { # NAME STATUS STDOUT STDERR
  check "$1: exit code $status" [ "$status" = "$2" ]
  check "$1: output $(cat out)" [ "$(cat out)" = "$3" ]
  check "$1: message $(cat err)" [ "$(cat err)" = "$4" ]
}
transfers() { # NAME LINES
  check "$1: transfers $(cat transfers)" [ "$(cat transfers)" = "$2" ]
}

echo "== --symbols alone: every variable the request reaches"
run --print --symbols "$symbols/counter.cdb"
expect "debug file" 0 "table     01C0  C0 C1 C2
paged     1800  66 (0x42)
offset8   1801  -2 (0xFE)
ticks     1802  514 (0x0202)
delta     1804  -3 (0xFFFD)
uptime    1806  4000000000 (0xEE6B2800)
balance   180A  -123456789 (0xF8A432EB)
buffer    180E  01 02 03 04
counter8  1812  200 (0xC8)" ""
transfers "debug file" "read 01C0 3
read 1800 19"
run --print --symbols "$symbols/counter.map"
expect "map" 0 "table     01BF  BF C0 C1
paged     1800  42
offset8   1801  FE
ticks     1802  02 02
delta     1804  FD FF
uptime    1806  00 28 6B EE
balance   180A  EB 32 A4 F8
buffer    180E  01 02 03 04
counter8  1812  C8" ""

echo "== --watch: names, typed addresses, ranges"
run --print --symbols "$symbols/counter.cdb" --watch balance --watch "t=1802:u16be" \
  --watch 180E-1810 --watch 0x1812 --watch "u=1806:i32"
expect "watch" 0 "balance    180A  -123456789 (0xF8A432EB)
t          1802  514 (0x0202)
180E-1810  180E  01 02 03
0x1812     1812  C8
u          1806  -294967296 (0xEE6B2800)" ""
# Runs that do not touch are read apart: 1804-1805 is not watched.
transfers "watch" "read 1802 2
read 1806 11
read 1812 1"
run --print --watch uptime=1806:u32
transfers "a 32-bit value in one transfer" "read 1806 4"
printf '# counters\n\nticks  # by name\n\tdelta\r\n1800\n' >list.txt
run --print --symbols "$symbols/counter.cdb" --watch-file list.txt --watch counter8
expect "watch file after --watch" 0 "counter8  1812  200 (0xC8)
ticks     1802  514 (0x0202)
delta     1804  -3 (0xFFFD)
1800      1800  42" ""

# A transfer lost: its value unanswered, the others shown, exit status 3.
KORVO_FAKE_BOARD_DROP=1 run --print --watch 1800 --watch t=1900:u16
expect "a lost transfer" 3 "1800  1800  42
t     1900" ""

echo "== the log: a column per value"
run --no-window --log - --count 3 --interval 10 --symbols "$symbols/counter.cdb" \
  --watch ticks --watch delta --watch buffer
printf '%s\n' "$(head -1 out)" "$(tail -n +2 out | sed 's/^[^,]*,//')" >record
check "record: header and one line $(cat record)" [ "$(cat record)" = "time,ticks,delta,buffer
514,-3,01020304" ]
check "record: a whole line per change only" [ "$(wc -l <out)" = 2 ]
check "record: three ticks $(cat transfers)" [ "$(cat transfers)" = "$(for _ in 1 2 3; do
  printf 'read 1802 4\nread 180E 4\n'; done)" ]
rm -f watch.csv
run --print --log watch.csv --watch x=1804:i16 --watch 1800
check "log beside --print: $(cat watch.csv)" \
  [ "$(head -1 watch.csv),$(tail -1 watch.csv | cut -d, -f2-)" = "time,x,1800,-3,42" ]

echo "== refused, with nothing read"
printf '1800\nfast\n' >bad.txt
mkdir folder
internal="'fast' is in the 8051's internal RAM, which the memory request 0xA0 cannot reach; declare it __xdata (in external RAM) to watch it"
while IFS='|' read -r name message args; do
  eval "set -- $args"
  run "$@"
  expect "$name" 2 "" "$message"
  transfers "$name" ""
done <<CASES
internal RAM|wiremon: --watch 'fast': $internal|--print --symbols "$symbols/counter.cdb" --watch fast
internal RAM, no window|wiremon: --watch 'fast': $internal|--no-window --log - --symbols "$symbols/counter.cdb" --watch fast
a bit|wiremon: --watch 'flag': 'flag' is a bit, which the memory request 0xA0 cannot reach; declare it __xdata (in external RAM) to watch it|--print --symbols "$symbols/counter.cdb" --watch flag
watch file line|wiremon: bad.txt:2: 'fast': $internal|--print --symbols "$symbols/counter.map" --watch-file bad.txt
name without symbols|wiremon: --watch 'ticks': a variable's name needs --symbols FILE, or write NAME=ADDR[:TYPE]|--print --watch ticks
wrong type|wiremon: --watch 'x=1800:u24': TYPE must be u8, i8, u16, i16, u32 or i32, with 'be' after it for big-endian|--print --watch x=1800:u24
not a symbol file|wiremon: 'list.txt' is neither an sdcc debug file (.cdb, from --debug) nor a linker map (.map)|--print --symbols list.txt
missing symbol file|wiremon: cannot open 'absent.cdb': No such file or directory|--print --symbols absent.cdb
missing watch file|wiremon: cannot open 'absent.txt': No such file or directory|--print --watch-file absent.txt
a folder|wiremon: cannot read 'folder'|--print --symbols folder
with a memory command|wiremon: --hold, --run, --read and --write go without --watch, --watch-file and --symbols (wiremon --help lists the options)|--read 0-1 --watch 1800
CASES

# Files this account may not read, for root as nobody, for whom permissions hold.
if [ "$(id -u)" = 0 ]; then
  : >secret && chmod 000 secret
  for option in --symbols --watch-file; do
    status=0
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$wiremon" --print "$option" secret \
      >out 2>err || status=$?
    expect "unreadable, $option" 2 "" "wiremon: cannot open 'secret': Permission denied"
  done
fi

echo "== no board"
status=0
env LD_PRELOAD="$fake" timeout 60 "$wiremon" --print --watch t=1802:u16 --watch 1800 \
  >out 2>err || status=$?
expect "no board" 3 "t     1802
1800  1800" "wiremon: no board with USB ID 0547:2131"

finish
