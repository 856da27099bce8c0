#!/usr/bin/env bash
# wiremon.exe --load under Wine against the stand-in board driver, inside with_standin: each
# carried image, and a HEX, a BIX and an IIC written by imgpack.exe from one source, land in the
# driver's memory byte for byte (the expected memory made by srec_cat), through one open of the
# device, one request a byte, with the exact summary; the CPU control register sees 01 first, 00
# last and nothing after it; a file wins over a carried image of its name, whose name is matched
# case and all; a corrupted byte, a byte outside the range, a damaged HEX, a board that stops
# answering while writing and at the release, and no board each end with their exit code and
# exact message, nothing sent when the image is refused;
# progress shows under a pseudo-terminal and not when standard error is redirected; --print
# follows a load, and so does the window with --log, logging the loaded bytes from its first
# tick.
# Usage: on_display with_standin WINE DRIVER CONTROL load.sh WINE WIREMON_EXE IMGPACK_EXE
#        FIRMWARE_DIR
set -uo pipefail
wine=$1
wiremon=$(realpath "$2")
imgpack=$(realpath "$3")
firmware=$(realpath "$4")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C.UTF-8

source "$(dirname "$(realpath "$0")")/../../core/tests/options_lib.sh"
control() { "$wine" "$KORVO_STANDIN_CONTROL" "$@" </dev/null | tr -d '\r'; }

# A fresh board: memory all EE, no faults, an empty log.
fresh_board() {
  control fill EE
  control faults - 0 0
  control log >/dev/null
}
# load ARGS...: wiremon.exe; status, out and err (CR LF made LF), the driver's log in `log`.
load() {
  status=0
  timeout 300 "$wine" "$wiremon" "$@" </dev/null >out.raw 2>err.raw || status=$?
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
  control log >log 2>/dev/null
}
# The memory 0x0000-0x1FFF that an image must leave, one byte a line: IMAGE in srec_cat's FORMAT
# over EE.
expect_memory() { # IMAGE FORMAT
  srec_cat -disable-sequence-warnings "$1" "$2" -fill 0xEE 0x0000 0x2000 -crop 0 0x2000 \
    -o expected.bin -binary
  od -An -v -tx1 expected.bin | tr a-f A-F | tr -s ' ' '\n' | sed '/^$/d' >expected
}
check_control() { # NAME REGISTER
  local name=$1 register=$2 requests
  requests=$(grep -E '^(write|read|refused)' log)
  check "$name: first request holds the CPU" [ "$(head -n 1 <<<"$requests")" = "write $register 01" ]
  check "$name: last request releases it" [ "$(tail -n 1 <<<"$requests")" = "write $register 00" ]
  check "$name: the register written twice only" [ "$(grep -c "^write $register" log)" = 2 ]
}
check_loaded() { # NAME REGISTER SUMMARY
  local name=$1 register=${2:-7F92}
  check "$name: exit code $status" [ "$status" = 0 ]
  check "$name: one open and one close" \
    [ "$(grep -c '^open' log) $(grep -c '^close' log)" = "1 1" ]
  check "$name: nothing refused" [ -z "$(grep -v -E '^(open|write|read|close)' log)" ]
  check_control "$name" "$register"
  control dump 0000 8192 >memory
  check "$name: memory equals the image" cmp memory expected
  check "$name: the register holds 00" [ "$(control dump "$register" 1)" = 00 ]
  check "$name: the summary alone" [ "$(cat err)" = "$3" ]
  check "$name: nothing on standard output" [ ! -s out ]
}

echo "== the carried images"
for image in B6INT:-intel BLINKPA4:-binary CHECK:-binary; do
  name=${image%%:*}
  fresh_board
  load --load "$name"
  expect_memory "$firmware/$name" "${image#*:}"
  check_loaded "$name" 7F92 "$(summary "$name" "$firmware/$name" "${image#*:}")"
done

echo "== HEX, BIX and IIC from one source, written by imgpack"
cp "$firmware/B6INT" source.hex
"$wine" "$imgpack" -M 8192 -O fw.bix source.hex </dev/null >/dev/null || fail "imgpack -B"
"$wine" "$imgpack" -I -R -O fw.iic source.hex </dev/null >/dev/null || fail "imgpack -I"
"$wine" "$imgpack" -I -R -F 0xC2 -O c2.iic source.hex </dev/null >/dev/null || fail "imgpack -F"
fresh_board
load --load source.hex
expect_memory source.hex -intel
check_loaded "HEX" 7F92 "$(summary source.hex source.hex -intel)"
fresh_board
load --load fw.iic
check_loaded "IIC" 7F92 "$(summary fw.iic source.hex -intel)"
fresh_board
load --load c2.iic
check_loaded "IIC C2" E600 "$(summary c2.iic source.hex -intel E600)"
fresh_board
load --load fw.bix
expect_memory fw.bix -binary
check_loaded "BIX" 7F92 \
  "wiremon: loaded fw.bix: 8192 bytes from 0x0000 to 0x1FFF, verified; the CPU runs (0x7F92 = 00)"
check "BIX: one request a byte" [ "$(grep -c '^write' log)" = $((8192 + 2)) ]

echo "== a file wins over a carried image, and a carried image is named exactly"
expect_memory source.hex -intel
cp source.hex CHECK
for name in CHECK '.\CHECK' ./CHECK; do
  fresh_board
  load --load "$name"
  check_loaded "file $name" 7F92 "$(summary "$name" source.hex -intel)"
done
rm CHECK
for name in '.\CHECK' ./CHECK b6int; do
  fresh_board
  load --load "$name"
  check "no file $name: exit code $status" [ "$status" = 2 ]
  check "no file $name: message" [ "$(cat err)" = "wiremon: cannot open the image '$name'" ]
  check "no file $name: the device not even opened" [ ! -s log ]
done

echo "== a corrupted byte fails the verify and leaves the CPU held"
fresh_board
control faults 0105 0 0
load --load fw.bix
check "corrupt: exit code $status" [ "$status" = 5 ]
byte=$(od -An -tu1 -j $((0x0105)) -N 1 fw.bix | tr -d ' ')
printf -v want 'wiremon: verify failed at 0x0105: wrote 0x%02X, read 0x%02X; the CPU stays held in reset' \
  "$byte" "$((byte ^ 1))"
check "corrupt: message" [ "$(cat err)" = "$want" ]
check "corrupt: held first" [ "$(grep -m 1 '^write' log)" = "write 7F92 01" ]
check "corrupt: never released" [ -z "$(grep '^write 7F92 00' log)" ]

echo "== images refused before anything is sent"
printf ':0120000055%s\r\n:00000001FF\r\n' 8A >outside.hex
printf ':0100000055AB\r\n:00000001FF\r\n' >damaged.hex
for file in outside.hex damaged.hex; do
  fresh_board
  load --load "$file"
  check "$file: exit code $status" [ "$status" = 2 ]
  check "$file: the device not even opened" [ ! -s log ]
  cp err "$file.err"
done
check "outside: message" grep -qx "wiremon: 'outside.hex' holds a byte at 0x2000, outside the loadable range 0x0000-0x1FFF; nothing was sent" outside.hex.err
"$wine" "$imgpack" damaged.hex </dev/null >/dev/null 2>imgpack.raw || true
tr -d '\r' <imgpack.raw >imgpack.err
load --load damaged.hex
check "damaged HEX: imgpack's message" cmp err imgpack.err

echo "== the board stops answering while writing, and at the release"
# The stand-in fails every write after VANISH of them (the hold's included); reads go on.
advice="; check the board's connection and load again"
# A refused write is logged with its record: request, padding, address low and high byte, ...
while IFS='|' read -r vanish address want; do
  fresh_board
  control faults - "$vanish" 0
  load --load fw.bix
  check "vanish $vanish: exit code $status" [ "$status" = 6 ]
  check "vanish $vanish: message" [ "$(cat err)" = "wiremon: $want$advice" ]
  check "vanish $vanish: the write tried twice" [ "$(grep -c '^refused' log)" = 2 ]
  check "vanish $vanish: the same write" [ "$(grep '^refused' log | uniq | wc -l)" = 1 ]
  check "vanish $vanish: at its address" \
    [ "$(grep -m 1 '^refused' log | cut -d' ' -f6-9)" = "A0 00 $address" ]
  check "vanish $vanish: never released" [ "$(control dump 7F92 1)" = 01 ]
done <<'CASES'
100|63 00|the board stopped answering at 0x0063 while fw.bix was written: writing had not finished, and the CPU stays held in reset
8193|92 7F|fw.bix loaded and verified, but starting the CPU failed: it is still held (0x7F92 = 01)
CASES

echo "== progress on a terminal only"
fresh_board
load --load fw.bix
check "redirected: the summary alone" [ "$(wc -c <err)" = "$(grep '^wiremon: loaded' err | wc -c)" ]
fresh_board
status=0
script -qec "'$wine' '$wiremon' --load fw.bix" /dev/null >terminal </dev/null || status=$?
check "terminal: exit code $status" [ "$status" = 0 ]
check "terminal: progress" grep -q $'\rwiremon: loading fw.bix: [0-9]* of 8192 bytes written, [0-9]* verified' terminal
# Wine's console renders its screen buffer to the terminal: the cleared line as CR and erase to
# its end (ESC [ K), the cursor hidden and shown around each write (dropped here), and the
# summary wrapped at its 80 columns.
check "terminal: the outcome on the cleared line" \
  grep -qF $'\r\e[Kwiremon: loaded fw.bix: 8192 bytes from 0x0000 to 0x1FFF, verified; the CPU runs' \
  <(sed $'s/\e\\[?25[hl]//g' terminal)

echo "== --print after the load"
fresh_board
load --load fw.bix --print
check "--print: exit code $status" [ "$status" = 0 ]
od -An -v -tx1 -j $((0x119)) -N 39 fw.bix | tr a-f A-F | tr -s ' ' '\n' | sed '/^$/d' >polled
check "--print: the loaded bytes" cmp <(head -n 39 out | awk '{print $NF}') polled

echo "== the window with --log after the load"
fresh_board
"$wine" "$wiremon" --load fw.bix --log window.csv </dev/null >/dev/null 2>window.err &
pid=$!
for ((i = 0; i < 600; i++)); do
  [ -f window.csv ] && [ "$(tr -d '\r' <window.csv | wc -l)" -ge 2 ] && break
  sleep 0.1
done
check "--log: the window still runs" kill -0 "$pid"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
control log >log 2>/dev/null
check "--log: a tick logged" [ "$(tr -d '\r' <window.csv | wc -l)" -ge 2 ]
od -An -v -tx1 -j $((0x119)) -N 40 fw.bix | tr a-f A-F | tr -s ' ' '\n' | sed '/^$/d' >polled40
check "--log: the first tick's bytes from the image" \
  cmp <(tr -d '\r' <window.csv | sed -n 2p | cut -d, -f5- | tr , '\n') polled40
check "--log: the summary" grep -q '^wiremon: loaded fw.bix' <(tr -d '\r' <window.err)
check "--log: the load came first" [ "$(grep -m 1 -E '^(write|read)' log)" = "write 7F92 01" ]

echo "== no board"
control pull
load --load B6INT
check "no board: exit code $status" [ "$status" = 4 ]
check "no board: message" grep -qx 'wiremon: no board at \\\\.\\korvo-0; nothing was loaded' err
control plug

finish
