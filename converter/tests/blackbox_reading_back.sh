#!/usr/bin/env bash
# Black-box tests of images read back: IIC images as a source (--iic-input) and --describe of
# HEX, BIX and IIC files, against images written by imgpack and by hand; malformed IIC files are
# refused with the message line and a where line, touching no output.
# Usage: blackbox_reading_back.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine).
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fixtures

# holds FILE HEX: FILE's bytes, as lower-case hex digits
holds() { [ "$(od -An -v -tx1 "$1" 2>/dev/null | tr -d ' \n')" = "$2" ]; }
# bytes HEX > FILE: the bytes that the hex digits name
bytes() { printf '%s' "$1" | sed 's/../\\x&/g' | xargs -0 printf '%b'; }
# alike_but_date A B: two A51 files alike but for their source and date lines
alike_but_date() { cmp -s <(sed '3,4d' "$1") <(sed '3,4d' "$2"); }

# --- IIC as a source: an image that imgpack wrote reads back to the image it was written from,
# for every PROM type; without -F, -V, -P, -C the source's header fields stay.
summary 12 4
run -I -V 0x1234 -P 0xFEDC fw.hex
for type in b2 b6 c2; do
  run -I -F 0x$type -V 0x1234 -P 0xFEDC -C 0x5A -O "$type.iic" fw.hex
  run --iic-input -I -O "copy_$type.iic" "$type.iic"
  expect "IIC $type to IIC" 0 "$banner$S" ""
  check "IIC $type to IIC: the same bytes" cmp -s "copy_$type.iic" "$type.iic"
  run --iic-input -O "from_$type.bix" "$type.iic"
  check "IIC $type to BIX" cmp -s "from_$type.bix" want.bix
done
for type in b0 b4 c0; do
  run -F 0x$type -I -V 0x1234 -P 0xFEDC -C 0x5A -O "$type.iic"
  run --iic-input -I -O "copy_$type.iic" "$type.iic"
  expect "IIC $type (header alone) to IIC" 0 "$banner$done_line" ""
  check "IIC $type (header alone) to IIC: the same bytes" cmp -s "copy_$type.iic" "$type.iic"
done
# To another PROM type and other IDs: as if written from the HEX file so.
run -I -F 0xC2 -V 0x0547 -P 0xFEDC -O want_c2.iic fw.hex
run --iic-input -I -F 0xC2 -V 0x0547 -O b2_to_c2.iic b2.iic
check "IIC B2 to C2" cmp -s b2_to_c2.iic want_c2.iic
check "IIC B2 to C2: IDs and Config0" holds b2_to_c2.iic c24705dcfe0000040003100012345600012000788001e60000
run -I -F 0xB6 -P 0xFEDC -C 4 -O want_b6.iic fw.hex
run --iic-input -I -F 0xB6 -O c2_to_b6.iic want_c2.iic
check "IIC C2 to B6: the source's Config0" cmp -s c2_to_b6.iic want_b6.iic
run --iic-input -I -C 0x77 -O c2_77.iic c2.iic
check "IIC C2 with -C: the given Config0" holds c2_77.iic c23412dcfe0000770003100012345600012000788001e60000
# To A51: the same text as from the HEX file but for the date and source lines.
run -A -O same.a51 fw.hex
mv same.a51 from_hex.a51
run --iic-input -A -O same.a51 b2.iic
check "IIC to A51" alike_but_date from_hex.a51 same.a51
# A full 64 KiB image through BIX -> IIC -> BIX.
head -c 65536 /dev/urandom > full.bix
run -BI -O full.iic full.bix
run --iic-input -O full_back.bix full.iic
summary 65536 0
expect "full 64 KiB image back to BIX" 0 "$banner$S" ""
check "full 64 KiB image back to BIX: the same bytes" cmp -s full_back.bix full.bix
# Written by hand: two records, the later one overwriting, no bootload block, memsize 0x20.
bytes b2ffff0100000000020010aabb00010011cc > hand.iic
run --iic-input -M 0x20 -O hand.bix hand.iic
check "hand-written IIC to BIX" holds hand.bix "$(printf 'aa%.0s' {1..16})aaccaa$(printf 'aa%.0s' {1..13})"

# --- Malformed IIC files: exit code 2, the message line, the where line, no output touched.
not_iic=$'Error: The input file is not a valid IIC file.\n'
malformed=(
  "empty||offset 0x0000: the file is empty, a header was expected"
  "short header|b2470531|offset 0x0000: the header of PROM type 0xB2 takes 7 bytes, the file holds 4"
  "unknown PROM type|b84705312100000003100012345600|offset 0x0000: 0xB8 is not a PROM type (B0, B2, B4, B6, C0, C2)"
  "codeless type with a record|b0470531210000000110007780017f9200|offset 0x0007: a codeless PROM type, yet bytes follow its header"
  "record past the end of the file|b2470531210000000310001234|offset 0x0007: a load record of 3 bytes at 0x1000 cut short by the end of the file (2 of its data bytes are there)"
  "record header past the end|b24705312100000001100077000120|offset 0x000C: a record header cut short by the end of the file (3 of 4 bytes)"
  "length above 1023|b2470531210000040010000000|offset 0x0007: a load record of length 1024, not 1 to 1023"
  "bytes after the bootload block|b2470531210000000110007780017f920000|offset 0x0011: bytes follow the bootload block"
  "another type's bootload block|c247053121000004000110007780017f9200|offset 0x000D: a last-record mark on a record that is not the bootload block 80 01 E6 00 00"
)
for case in "${malformed[@]}"; do
  IFS='|' read -r name content where <<<"$case"
  bytes "$content" > bad.iic
  printf 'kept' > bad.bix
  run --iic-input -O bad.bix bad.iic
  expect "$name" 2 "$banner" "${not_iic}bad.iic: $where"$'\n'
  check "$name: output untouched" holds bad.bix 6b657074
  run --iic-input --describe bad.iic
  expect "$name: --describe" 2 "" "${not_iic}bad.iic: $where"$'\n'
done
bytes b2470531210000000310001234565600 > big.iic
run --iic-input -M 0x1002 -O big.bix big.iic
expect "IIC record past memsize" 2 "$banner" $'Error:  Input image too big for output file size.  Addr = 0x1000, len = 0x3.\nbig.iic: offset 0x0007: a load record of 3 bytes at 0x1000 reaches past the memory size 0x1002\n'
check "IIC record past memsize: no output" [ ! -e big.bix ]

# --- --describe: the form, its header fields, the runs and the total; nothing else on stdout.
run --describe fw.hex
expect "describe HEX" 0 $'form: HEX\nrecord types: 00 01\nend record: yes\nstart address: none\nrun: 0x1000-0x1002 3 bytes\nrun: 0x2000-0x2000 1 byte\ntotal: 4 bytes in 2 runs\n' ""
printf ':020000040000FA\r\n:0400000300001234B3\r\n:0400000500010203F1\r\n:02FFFE00ABCD89\r\n' > starts.hex
run --describe starts.hex
expect "describe HEX with start addresses, no end record" 0 $'form: HEX\nrecord types: 00 03 04 05\nend record: no\nstart address: 0000:1234 (CS:IP, type 03)\nstart address: 0x00010203 (EIP, type 05)\nrun: 0xFFFE-0xFFFF 2 bytes\ntotal: 2 bytes in 1 run\n' ""
head -c 5000 /dev/urandom > rand.bin
srec_cat rand.bin -binary -offset 0x0400 -o srec.hex -intel -obs=32 2>/dev/null
run --describe srec.hex
expect "describe srec_cat's HEX" 0 $'form: HEX\nrecord types: 00 01 04\nend record: yes\nstart address: none\nrun: 0x0400-0x1787 5000 bytes\ntotal: 5000 bytes in 1 run\n' ""
: > empty.hex
run --describe empty.hex
expect "describe an empty file" 0 $'form: HEX\nrecord types: none\nend record: no\nstart address: none\ntotal: 0 bytes in 0 runs\n' ""
run --describe c2.iic
expect "describe IIC C2" 0 $'form: IIC\nPROM type: 0xC2\nvendor ID: 0x1234\nproduct ID: 0xFEDC\ndevice ID: 0x0000\nConfig0: 0x5A\nbootload block: yes\nrun: 0x1000-0x1002 3 bytes\nrun: 0x2000-0x2000 1 byte\ntotal: 4 bytes in 2 runs\n' ""
run --describe b0.iic
expect "describe IIC B0" 0 $'form: IIC\nPROM type: 0xB0\nvendor ID: 0x1234\nproduct ID: 0xFEDC\ndevice ID: 0x0000\nConfig0: none\nbootload block: no\ntotal: 0 bytes in 0 runs\n' ""
run --describe full.iic
expect "describe a full IIC image" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x0000\nConfig0: none\nbootload block: yes\nrun: 0x0000-0xFFFF 65536 bytes\ntotal: 65536 bytes in 1 run\n' ""
run --describe hand.iic -M 0x20
expect "describe a hand-written IIC image" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0xFFFF\nproduct ID: 0x0001\ndevice ID: 0x0000\nConfig0: none\nbootload block: no\nrun: 0x0010-0x0011 2 bytes\ntotal: 2 bytes in 1 run\n' ""
# A BIX file may begin with any byte: -BI names the form.
printf '\xb2\x00\x01' > odd.bix
run --describe -BI odd.bix
expect "describe BIX" 0 $'form: BIX\nrun: 0x0000-0x0002 3 bytes\ntotal: 3 bytes in 1 run\n' ""
run --describe odd.bix
expect "describe BIX without -BI: read as IIC" 2 "" $'Error: The input file is not a valid IIC file.\nodd.bix: offset 0x0000: the header of PROM type 0xB2 takes 7 bytes, the file holds 3\n'
printf ':0400100001020304E3\n' > bad.hex
run --describe bad.hex
expect "describe a damaged HEX file" 2 "" $'Error: The input file is not a valid hex file.\nbad.hex: 1: checksum mismatch: found E3, needed E2\n'
run --describe missing.hex
expect "describe a missing file" 2 "" $'Error: Unable to open input file.\n'

finish
