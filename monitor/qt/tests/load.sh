#!/usr/bin/env bash
# wiremon --load through the real program and its libusb driver, against the board of
# fake_libusb_board (preloaded in place of libusb, see monitor/core/tests/fake_libusb_board.cpp):
# each carried image, and a HEX, a BIX and an IIC written by imgpack from one source, land in the
# board's memory byte for byte (the expected memory made by srec_cat) with the summary that
# srec_info's ranges give; the CPU control register sees 01 first, 00 last and nothing after it;
# a file wins over a carried image of its name; a corrupted byte, a byte outside the range, a BIX
# longer than the range, a damaged HEX, a board that stops answering at each step of the load, no
# board and refused access each end with their exit code and exact message, and nothing is sent
# when the image is refused; a lone lost transfer is sent again; progress shows under a
# pseudo-terminal, cut to its width and cleared for the outcome, and not when standard error is
# redirected; --print and --log follow a load.
# Usage: load.sh WIREMON FAKE_BOARD_LIBRARY IMGPACK FIRMWARE_DIR
set -uo pipefail
wiremon=$(realpath "$1")
fake=$(realpath "$2")
imgpack=$(realpath "$3")
firmware=$(realpath "$4")
source "$(dirname "$(realpath "$0")")/scratch_lib.sh"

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
# The load's transfers of the control register: 01 first, 00 last, and nothing after the 00
# (a lost transfer, sent again, aside).
check_control() { # NAME REGISTER
  local name=$1 register=$2
  check "$name: first transfer holds the CPU" \
    [ "$(grep -v '^lost' board/log | head -n 1)" = "write $register 01" ]
  check "$name: last transfer releases it" \
    [ "$(grep -v '^lost' board/log | tail -n 1)" = "write $register 00" ]
  check "$name: the register written twice only" \
    [ "$(grep -c "^write $register" board/log)" = 2 ]
}
check_loaded() { # NAME SUMMARY [REGISTER]
  local name=$1
  check "$name: exit code $status" [ "$status" = 0 ]
  check "$name: memory equals the image" cmp board/memory expected
  check_control "$name" "${3:-7F92}"
  check "$name: the summary alone" [ "$(cat err)" = "$2" ]
  check "$name: nothing on standard output" [ ! -s out ]
}

echo "== the carried images"
for image in B6INT:-intel BLINKPA4:-binary CHECK:-binary; do
  name=${image%%:*}
  fresh_board
  load --load "$name"
  expect_memory "$firmware/$name" "${image#*:}"
  check_loaded "$name" "$(summary "$name" "$firmware/$name" "${image#*:}")"
done

echo "== HEX, BIX and IIC from one source, written by imgpack"
cp "$firmware/B6INT" source.hex
"$imgpack" -M 8192 -O fw.bix source.hex >/dev/null || fail "imgpack -B"
fresh_board
load --load source.hex
expect_memory source.hex -intel
check_loaded "HEX" "$(summary source.hex source.hex -intel)"
fresh_board
load --load fw.bix
expect_memory fw.bix -binary
check_loaded "BIX" \
  "wiremon: loaded fw.bix: 8192 bytes from 0x0000 to 0x1FFF, verified; the CPU runs (0x7F92 = 00)"
check "BIX: the full 8 KiB" [ "$(stat -c %s fw.bix)" = 8192 ]
check "BIX: 64-byte pieces" [ "$(grep -c '^write' board/log)" = $((8192 / 64 + 2)) ]
if "$imgpack" -I -R -O fw.iic source.hex >/dev/null &&
  "$imgpack" -I -R -F 0xC2 -O c2.iic source.hex >/dev/null; then
  fresh_board
  load --load fw.iic
  expect_memory source.hex -intel
  check_loaded "IIC" "$(summary fw.iic source.hex -intel)"
  fresh_board
  load --load c2.iic
  expect_memory source.hex -intel E600
  check_loaded "IIC C2" "$(summary c2.iic source.hex -intel E600)" E600
  fresh_board
  load --load fw.bix --prom-type c2
  check_control "BIX --prom-type C2" E600
  fresh_board
  load --load fw.iic --prom-type C2
  expect_memory source.hex -intel E600
  check_loaded "IIC B2 --prom-type C2" "$(summary fw.iic source.hex -intel E600)" E600
else
  fail "imgpack wrote no IIC image"
fi

echo "== --format wins over the name"
cp fw.bix fw.dat
fresh_board
load --load fw.dat --format bix
expect_memory fw.bix -binary
check_loaded "fw.dat --format bix" \
  "wiremon: loaded fw.dat: 8192 bytes from 0x0000 to 0x1FFF, verified; the CPU runs (0x7F92 = 00)"

echo "== a file wins over a carried image"
mkdir sub
cp source.hex CHECK
cp source.hex sub/B6INT
for name in CHECK ./CHECK sub/B6INT; do
  fresh_board
  load --load "$name"
  expect_memory source.hex -intel
  check_loaded "file $name" "$(summary "$name" source.hex -intel)"
done
rm CHECK
for name in ./CHECK sub/BLINKPA4 check b6int; do
  fresh_board
  load --load "$name"
  check "no file $name: exit code $status" [ "$status" = 2 ]
  check "no file $name: message" [ "$(cat err)" = "wiremon: cannot open the image '$name'" ]
  check "no file $name: nothing sent" [ ! -s board/log ]
done

echo "== an image with nothing at the reset vector loads with a warning"
printf ':02010000AABB98\r\n:00000001FF\r\n' >late.hex
fresh_board
load --load late.hex
expect_memory late.hex -intel
check "late: exit code $status" [ "$status" = 0 ]
check "late: memory" cmp board/memory expected
check "late: the warning, then the summary" [ "$(cat err)" = "wiremon: warning: 'late.hex' holds \
nothing at 0x0000, the reset vector: the CPU will start with whatever RAM holds there
wiremon: loaded late.hex: 2 bytes from 0x0100 to 0x0101, verified; the CPU runs (0x7F92 = 00)" ]

echo "== a corrupted byte fails the verify and leaves the CPU held"
fresh_board
KORVO_FAKE_BOARD_CORRUPT=0145 load --load fw.bix
check "corrupt: exit code $status" [ "$status" = 5 ]
# The byte at 0x0145 differs from the first of its 64-byte piece, which starts at 0x0140.
byte_at() { od -An -tu1 -j $((0x$1)) -N 1 fw.bix | tr -d ' '; }
check "corrupt: the piece's bytes differ" [ "$(byte_at 0140)" != "$(byte_at 0145)" ]
printf -v want 'wiremon: verify failed at 0x0145: wrote 0x%02X, read 0x%02X; the CPU stays held in reset' \
  "$(byte_at 0145)" "$(($(byte_at 0145) ^ 1))"
check "corrupt: message" [ "$(cat err)" = "$want" ]
check "corrupt: held first" [ "$(head -n 1 board/log)" = "write 7F92 01" ]
check "corrupt: never released" [ -z "$(grep '^write 7F92 00' board/log)" ]

echo "== images refused before anything is sent"
printf ':0120000055%s\r\n:00000001FF\r\n' 8A >outside.hex
printf ':01300000AA25\r\n:00000001FF\r\n' >high.hex
printf ':0100000055AB\r\n:00000001FF\r\n' >damaged.hex
"$imgpack" -O big.bix source.hex >/dev/null || fail "imgpack, 64 KiB"
# An IIC image whose load record of 5 bytes holds 2.
printf '\xb2\x47\x05\x31\x21\x00\x00\x00\x05\x00\x00\x01\x02' >short.iic
while IFS='|' read -r file args want; do
  fresh_board
  read -ra extra <<<"$args"
  load --load "$file" "${extra[@]}"
  check "$file $args: exit code $status" [ "$status" = 2 ]
  check "$file $args: nothing sent" [ ! -s board/log ]
  check "$file $args: message" [ "$(tail -n 1 err)" = "$want" ]
done <<'CASES'
outside.hex||wiremon: 'outside.hex' holds a byte at 0x2000, outside the loadable range 0x0000-0x1FFF; nothing was sent
high.hex||wiremon: 'high.hex' holds a byte at 0x3000, outside the loadable range 0x0000-0x1FFF; nothing was sent
source.hex|--range 100-1FFF|wiremon: 'source.hex' holds a byte at 0x0000, outside the loadable range 0x0100-0x1FFF; nothing was sent
fw.bix|--range 0-1FFE|wiremon: 'fw.bix' is a BIX image of 8192 bytes, more than the loadable range 0x0000-0x1FFE holds; nothing was sent: write it with imgpack -M 0x1FFF, or give --range
big.bix||wiremon: 'big.bix' is a BIX image of 65536 bytes, more than the loadable range 0x0000-0x1FFF holds; nothing was sent: write it with imgpack -M 0x2000, or give --range
fw.bix|--prom-type B8|wiremon: 0xB8 is not a PROM type (B0, B2, B4, B6, C0 or C2)
fw.bix|--range 0-7FFF|wiremon: the range 0x0000-0x7FFF holds the CPU control register 0x7F92
fw.bix|--range 0-7F92|wiremon: the range 0x0000-0x7F92 holds the CPU control register 0x7F92
high.hex|--range 3000-7F92|wiremon: the range 0x3000-0x7F92 holds the CPU control register 0x7F92
fw.iic|--range 0-E600 --prom-type C2|wiremon: the range 0x0000-0xE600 holds the CPU control register 0xE600
missing.hex||wiremon: cannot open the image 'missing.hex'
short.iic|--format iic|short.iic: offset 0x0007: a load record of 5 bytes at 0x0000 cut short by the end of the file (2 of its data bytes are there)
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
  # A file of a carried image's name that cannot be read is still the file.
  mv locked.hex CHECK
  status=0
  setpriv --reuid=nobody --regid=nogroup --clear-groups env LD_PRELOAD="$fake" \
    KORVO_FAKE_BOARD="$work/board" timeout 60 "$wiremon" --load CHECK >out 2>err || status=$?
  check "unreadable CHECK, as nobody: exit code $status" [ "$status" = 2 ]
  check "unreadable CHECK, as nobody: message" [ "$(cat err)" = "wiremon: cannot open the image 'CHECK'" ]
  check "unreadable CHECK, as nobody: nothing sent" [ ! -s board/log ]
  rm -f CHECK
fi
# The converter's own words for the damaged file.
"$imgpack" damaged.hex >/dev/null 2>imgpack.err
fresh_board
load --load damaged.hex
check "damaged HEX: imgpack's message" cmp err imgpack.err
check "damaged HEX: nothing sent" [ ! -s board/log ]

echo "== the board stops answering: each step says how far the load got"
# fw.bix takes 258 transfers: the hold, 128 pieces written, 128 read back, the release. After
# VANISH of them every transfer is lost; each lost one is sent once more.
advice="; check the board's connection and load again"
while IFS='|' read -r vanish want; do
  fresh_board
  KORVO_FAKE_BOARD_VANISH=$vanish load --load fw.bix
  check "vanish $vanish: exit code $status" [ "$status" = 6 ]
  check "vanish $vanish: message" [ "$(cat err)" = "wiremon: $want$advice" ]
  check "vanish $vanish: tried twice" [ "$(tail -n 2 board/log | tr '\n' ' ')" = "lost lost " ]
  check "vanish $vanish: served the transfers before" [ "$(grep -c -v '^lost' board/log)" = "$vanish" ]
  check "vanish $vanish: never released" [ -z "$(grep '^write 7F92 00' board/log)" ]
done <<'CASES'
0|the board stopped answering when told to hold its CPU (0x7F92 = 01); nothing of fw.bix was written
40|the board stopped answering at 0x09C0 while fw.bix was written: writing had not finished, and the CPU stays held in reset
134|the board stopped answering at 0x0140 while fw.bix was read back: writing had finished, verifying had not, and the CPU stays held in reset
257|fw.bix loaded and verified, but starting the CPU failed: it is still held (0x7F92 = 01)
CASES
fresh_board
KORVO_FAKE_BOARD_VANISH=0 load --load fw.bix
check "vanish at the hold: nothing but the two tries" [ "$(cat board/log)" = $'lost\nlost' ]

echo "== a lone lost transfer is sent again"
for drop in 0 1 130 257; do
  fresh_board
  KORVO_FAKE_BOARD_DROP=$drop load --load fw.bix
  expect_memory fw.bix -binary
  check_loaded "drop $drop" \
    "wiremon: loaded fw.bix: 8192 bytes from 0x0000 to 0x1FFF, verified; the CPU runs (0x7F92 = 00)"
  check "drop $drop: one lost" [ "$(grep -c '^lost' board/log)" = 1 ]
  check "drop $drop: lost at its place" [ "$(sed -n "$((drop + 1))p" board/log)" = lost ]
done

echo "== no board, refused access"
status=0
LD_PRELOAD=$fake timeout 60 "$wiremon" --load B6INT >out 2>err || status=$?
check "no board: exit code $status" [ "$status" = 4 ]
check "no board: message" grep -qx 'wiremon: no board with USB ID 0547:2131; nothing was loaded' err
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
# The outcome starts on the line that the widest progress line left, cleared.
python3 - terminal <<'PY' || fail "terminal: the outcome on a cleared line"
import sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
lines = [part for part in text.split("\r") if part.startswith("wiremon: loading")]
width = max(len(line.rstrip(" ")) for line in lines)
want = ("\r" + " " * width + "\rwiremon: loaded fw.bix: 8192 bytes from 0x0000 to 0x1FFF, "
        "verified; the CPU runs (0x7F92 = 00)\r\n")
sys.exit(0 if lines and text.endswith(want) else 1)
PY
expect_memory fw.bix -binary
check "terminal: memory" cmp board/memory expected
# A terminal of 70 columns and a long name: the line keeps to 69 and to the name's end.
mkdir -p a-folder-with-a-long-name/and-another-one-below-it
cp fw.bix a-folder-with-a-long-name/and-another-one-below-it/fw.bix
fresh_board
status=0
KORVO_FAKE_BOARD_DELAY_US=8000 LD_PRELOAD=$fake KORVO_FAKE_BOARD=$work/board \
  script -qec "stty cols 70; '$wiremon' --load a-folder-with-a-long-name/and-another-one-below-it/fw.bix" \
  /dev/null >narrow </dev/null || status=$?
check "narrow: exit code $status" [ "$status" = 0 ]
check "narrow: progress" \
  grep -q $'\rwiremon: loading \\.\\.\\.[^\r]*fw\\.bix: [0-9]* of 8192 bytes written, [0-9]* verified' narrow
check "narrow: no line wider than 69" \
  [ "$(tr '\r' '\n' <narrow | grep '^wiremon: loading' | awk '{ if (length($0) > 69) n++ } END { print n + 0 }')" = 0 ]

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
