#!/usr/bin/env bash
# wiremon --load through the real program and its libusb driver, against the board of
# fake_libusb_board (preloaded in place of libusb, see monitor/core/tests/fake_libusb_board.cpp):
# each carried image, and a HEX, a BIX and an IIC written by imgpack from one source, land in the
# board's memory byte for byte (the expected memory made by srec_cat); the CPU control register
# sees 01 first, 00 last and nothing after it; a corrupted byte, a byte outside the range, a
# damaged HEX, a board that vanishes, no board and refused access each end with their exit code
# and message, and nothing is sent when the image is refused; progress shows under a
# pseudo-terminal and not when standard error is redirected; --print and --log follow a load.
# Usage: load.sh WIREMON FAKE_BOARD_LIBRARY IMGPACK FIRMWARE_DIR
set -uo pipefail
wiremon=$(realpath "$1")
fake=$(realpath "$2")
imgpack=$(realpath "$3")
firmware=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
mkdir -m 700 runtime

source "$(dirname "$(realpath "$0")")/../../core/tests/options_lib.sh"

# A fresh board: 64 KiB of EE, an empty log.
fresh_board() {
  rm -rf board
  mkdir board
  head -c 65536 /dev/zero | tr '\0' '\356' >board/memory
}
# load ARGS...: wiremon with the board; status, out, err. FAKE_* variables pass through.
load() {
  status=0
  env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/board" timeout 120 "$wiremon" "$@" \
    >out 2>err || status=$?
}
# The memory an image must leave: IMAGE in srec_cat's FORMAT (-intel, -binary) over EE, and 00
# in the CPU control register (7F92 unless REGISTER says otherwise).
expect_memory() { # IMAGE FORMAT [REGISTER]
  srec_cat -disable-sequence-warnings "$1" "$2" -fill 0xEE 0x0000 0x10000 -o expected -binary
  printf '\0' | dd of=expected bs=1 seek=$((0x${3:-7F92})) conv=notrunc status=none
}
# The load's transfers of the control register: 01 first, 00 last, and nothing after the 00.
check_control() { # NAME REGISTER
  local name=$1 register=$2
  check "$name: first transfer holds the CPU" [ "$(head -n 1 board/log)" = "write $register 01" ]
  check "$name: last transfer releases it" [ "$(tail -n 1 board/log)" = "write $register 00" ]
  check "$name: the register written twice only" \
    [ "$(grep -c "^write $register" board/log)" = 2 ]
}
check_loaded() { # NAME [REGISTER]
  local name=$1
  check "$name: exit code $status" [ "$status" = 0 ]
  check "$name: memory equals the image" cmp board/memory expected
  check_control "$name" "${2:-7F92}"
  check "$name: one summary line" [ "$(wc -l <err)" = 1 ]
  check "$name: summary" grep -q '^wiremon: loaded .*, verified; the CPU runs' err
  check "$name: nothing on standard output" [ ! -s out ]
}

echo "== the carried images"
for image in B6INT:-intel BLINKPA4:-binary CHECK:-binary; do
  name=${image%%:*}
  fresh_board
  load --load "$name"
  expect_memory "$firmware/$name" "${image#*:}"
  check_loaded "$name"
done

echo "== HEX, BIX and IIC from one source, written by imgpack"
cp "$firmware/B6INT" source.hex
"$imgpack" -M 8192 -O fw.bix source.hex >/dev/null || fail "imgpack -B"
fresh_board
load --load source.hex
expect_memory source.hex -intel
check_loaded "HEX"
fresh_board
load --load fw.bix
expect_memory fw.bix -binary
check_loaded "BIX"
check "BIX: the full 8 KiB" [ "$(stat -c %s fw.bix)" = 8192 ]
check "BIX: 64-byte pieces" [ "$(grep -c '^write' board/log)" = $((8192 / 64 + 2)) ]
if "$imgpack" -I -R -O fw.iic source.hex >/dev/null &&
  "$imgpack" -I -R -F 0xC2 -O c2.iic source.hex >/dev/null; then
  fresh_board
  load --load fw.iic
  expect_memory source.hex -intel
  check_loaded "IIC"
  fresh_board
  load --load c2.iic
  expect_memory source.hex -intel E600
  check_loaded "IIC C2" E600
  fresh_board
  load --load fw.bix --prom-type c2
  check_control "BIX --prom-type C2" E600
else
  fail "imgpack wrote no IIC image"
fi

echo "== a corrupted byte fails the verify and leaves the CPU held"
fresh_board
KORVO_FAKE_BOARD_CORRUPT=0105 load --load fw.bix
check "corrupt: exit code $status" [ "$status" = 5 ]
check "corrupt: message" grep -qx 'wiremon: verify failed at 0x0105: wrote 0x.., read 0x..; the CPU stays held in reset' err
check "corrupt: held first" [ "$(head -n 1 board/log)" = "write 7F92 01" ]
check "corrupt: never released" [ -z "$(grep '^write 7F92 00' board/log)" ]

echo "== images refused before anything is sent"
printf ':0120000055%s\r\n:00000001FF\r\n' 8A >outside.hex
printf ':0100000055AB\r\n:00000001FF\r\n' >damaged.hex
# An IIC image whose load record of 5 bytes holds 2.
printf '\xb2\x47\x05\x31\x21\x00\x00\x00\x05\x00\x00\x01\x02' >short.iic
while IFS='|' read -r file args want; do
  fresh_board
  read -ra extra <<<"$args"
  load --load "$file" "${extra[@]}"
  check "$file $args: exit code $status" [ "$status" = 2 ]
  check "$file $args: nothing sent" [ ! -s board/log ]
  check "$file $args: message" grep -qF -- "$want" err
done <<'CASES'
outside.hex||wiremon: 'outside.hex' holds a byte at 0x2000, outside the loadable range 0x0000-0x1FFF; nothing was sent
damaged.hex||Error:
fw.bix|--range 0-1FFE|holds a byte at 0x1FFF
fw.bix|--prom-type B8|wiremon: 0xB8 is not a PROM type
fw.bix|--range 0-7FFF|holds the CPU control register 0x7F92
missing.hex||wiremon: cannot open the image 'missing.hex'
short.iic|--format iic|short.iic: offset 0x0007: a load record of 5 bytes at 0x0000 cut short
CASES
# A file the user may not read, as an unprivileged user (root reads it).
if [ "$(id -u)" = 0 ]; then
  cp source.hex locked.hex
  chmod 000 locked.hex
  fresh_board
  chmod -R a+rwX board
  status=0
  setpriv --reuid=nobody --regid=nogroup --clear-groups env LD_PRELOAD="$fake" \
    KORVO_FAKE_BOARD="$work/board" timeout 60 "$wiremon" --load locked.hex >out 2>err ||
    status=$?
  check "unreadable, as nobody: exit code $status" [ "$status" = 2 ]
  check "unreadable, as nobody: message" grep -qx "wiremon: cannot open the image 'locked.hex'" err
  check "unreadable, as nobody: nothing sent" [ ! -s board/log ]
fi
# The converter's own words for the damaged file.
"$imgpack" damaged.hex >/dev/null 2>imgpack.err
fresh_board
load --load damaged.hex
check "damaged HEX: imgpack's message" cmp err imgpack.err

echo "== the board vanishes during the load"
fresh_board
KORVO_FAKE_BOARD_VANISH=40 load --load fw.bix
check "vanish: exit code $status" [ "$status" = 6 ]
check "vanish: message" grep -q '^wiremon: the board stopped answering at 0x09C0 during the load' err
check "vanish: never released" [ -z "$(grep '^write 7F92 00' board/log)" ]

echo "== no board, refused access"
status=0
LD_PRELOAD=$fake timeout 60 "$wiremon" --load B6INT >out 2>err || status=$?
check "no board: exit code $status" [ "$status" = 4 ]
check "no board: message" grep -qx 'wiremon: no board with USB ID 0547:2131 or 04b4:8613; nothing was loaded' err
fresh_board
KORVO_FAKE_BOARD_ACCESS=denied load --load B6INT
check "refused: exit code $status" [ "$status" = 4 ]
check "refused: the udev hint" grep -q '70-korvo.rules' err
check "refused: that line alone" [ "$(wc -l <err)" = 1 ]
check "refused: nothing sent" [ ! -s board/log ]

echo "== progress on a terminal only"
fresh_board
KORVO_FAKE_BOARD_DELAY_US=8000 load --load fw.bix
check "redirected: exit code $status" [ "$status" = 0 ]
check "redirected: the summary alone" [ "$(wc -c <err)" = "$(grep '^wiremon: loaded' err | wc -c)" ]
fresh_board
status=0
KORVO_FAKE_BOARD_DELAY_US=8000 LD_PRELOAD=$fake KORVO_FAKE_BOARD=$work/board \
  script -qec "'$wiremon' --load fw.bix" /dev/null >terminal </dev/null || status=$?
check "terminal: exit code $status" [ "$status" = 0 ]
check "terminal: progress" grep -q $'\rwiremon: loading fw.bix: [0-9]* of 8192 bytes written, [0-9]* verified' terminal
check "terminal: summary" grep -q 'wiremon: loaded fw.bix: 8192 bytes' terminal
expect_memory fw.bix -binary
check "terminal: memory" cmp board/memory expected

echo "== --print and --log after the load"
fresh_board
load --load fw.bix --print
check "--print: exit code $status" [ "$status" = 0 ]
# The 40 polled bytes 0x0119-0x0140 as the image holds them, upper-case hex, one a line.
od -An -v -tx1 -j $((0x119)) -N 40 fw.bix | tr a-f A-F | tr -s ' ' '\n' | sed '/^$/d' >polled
check "--print: the loaded bytes in the grid's 39 rows" \
  cmp <(head -n 39 out | awk '{print $NF}') <(head -n 39 polled)
check "--print: reads after the release" \
  [ "$(sed -n '/^write 7F92 00/,$p' board/log | grep -c '^read 0119 1')" -ge 1 ]
fresh_board
env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/board" timeout 60 "$wiremon" --load fw.bix \
  --log polls.csv >out 2>err &
pid=$!
for ((i = 0; i < 300; i++)); do
  [ -f polls.csv ] && [ "$(wc -l <polls.csv)" -ge 2 ] && break
  sleep 0.1
done
kill $pid 2>/dev/null
wait $pid
check "--log: a tick logged after the load" [ "$(wc -l <polls.csv)" -ge 2 ]
check "--log: the first tick's bytes from the image" \
  cmp <(sed -n 2p polls.csv | cut -d, -f5- | tr , '\n') polled
check "--log: the load came first" [ "$(head -n 1 board/log)" = "write 7F92 01" ]
fresh_board
status=0
env LD_PRELOAD="$fake" KORVO_FAKE_BOARD="$work/board" timeout 3 "$wiremon" --load fw.bix \
  --window >out 2>err || status=$?
check "--window: still polling after 3 s" [ "$status" = 124 ]
check "--window: the summary" grep -q '^wiremon: loaded fw.bix' err
check "--window: polls after the release" \
  [ "$(sed -n '/^write 7F92 00/,$p' board/log | grep -c '^read 0119 1')" -ge 2 ]

finish
