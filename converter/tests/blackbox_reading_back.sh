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
bytes b2ffff0100341200020010aabb00010011cc > hand.iic
run --iic-input -M 0x20 -O hand.bix hand.iic
check "hand-written IIC to BIX" holds hand.bix "$(printf 'aa%.0s' {1..16})aaccaa$(printf 'aa%.0s' {1..13})"

# Every header field stays, for every PROM type: device IDs and the reserved byte too, which no
# switch sets (asymmetric, so that a swapped byte order shows).
for image in c00912feca010a01 b0471105fe12ab b247053121fe1200021000aabb80017f9200 \
             b4470531213412770a b6470531213412770a000110aacc80017f9200 \
             c2470531213412770001e6aacc8001e60000; do
  bytes "$image" > ids.iic
  run --iic-input -I -O ids_copy.iic ids.iic
  check "IIC header $image: exit code" [ "$rc" = 0 ]
  check "IIC header $image: every field kept" holds ids_copy.iic "$image"
done
# Read back from a board: the image, then 0xFF up to the EEPROM's 8 KiB.
bytes b2470531213412000110aacc80017f9200 > eeprom.iic
head -c $((8192 - 17)) /dev/zero | tr '\0' '\377' >> eeprom.iic
run --iic-input -I -O eeprom_image.iic eeprom.iic
check "padded read-back: the image alone" holds eeprom_image.iic b2470531213412000110aacc80017f9200
run --describe eeprom.iic
expect "padded read-back: --describe" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x1234\nConfig0: none\nrecords: 1\nrecord lengths: 1\nbootload block: yes\nbootload write: 0x00 at 0x7F92\n0xFF padding: 8175 bytes\nfile length: 8192 bytes\nrun: 0x10AA-0x10AA 1 byte\ntotal: 1 byte in 1 run\n' ""
# Padding after the last record, without a bootload block, and after a header alone.
bytes b247053121341200011000aaffffffff > padded_records.iic
run --describe --iic-input padded_records.iic
expect "padding after the last record" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x1234\nConfig0: none\nrecords: 1\nrecord lengths: 1\nbootload block: no\n0xFF padding: 4 bytes\nfile length: 16 bytes\nrun: 0x1000-0x1000 1 byte\ntotal: 1 byte in 1 run\n' ""
bytes c0470531213412ccff > padded_header.iic
run --iic-input -I -O padded_header_copy.iic padded_header.iic
check "padding after a codeless header" holds padded_header_copy.iic c0470531213412cc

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
  "padding then another byte|b2470531210000000110007780017f9200ffff00ff|offset 0x0013: bytes follow the bootload block"
  "padding after a record, then another byte|b247053121000000011000aaff01|offset 0x000D: a byte other than 0xFF in the padding after the last record"
  "a codeless header, padding, another byte|b0470531210000ff7f|offset 0x0008: a codeless PROM type, yet bytes follow its header"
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
expect "describe an empty file" 0 $'form: BIX\ntotal: 0 bytes in 0 runs\n' ""
run --describe c2.iic
expect "describe IIC C2" 0 $'form: IIC\nPROM type: 0xC2\nvendor ID: 0x1234\nproduct ID: 0xFEDC\ndevice ID: 0x0000\nConfig0: 0x5A\nrecords: 2\nrecord lengths: 3, 1\nbootload block: yes\nbootload write: 0x00 at 0xE600\n0xFF padding: 0 bytes\nfile length: 25 bytes\nrun: 0x1000-0x1002 3 bytes\nrun: 0x2000-0x2000 1 byte\ntotal: 4 bytes in 2 runs\n' ""
run --describe b0.iic
expect "describe IIC B0" 0 $'form: IIC\nPROM type: 0xB0\nvendor ID: 0x1234\nproduct ID: 0xFEDC\ndevice ID: 0x0000\nConfig0: none\nrecords: 0\nrecord lengths: none\nbootload block: no\n0xFF padding: 0 bytes\nfile length: 7 bytes\ntotal: 0 bytes in 0 runs\n' ""
run --describe full.iic
expect "describe a full IIC image" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x0000\nConfig0: none\nrecords: 65\nrecord lengths: 1023 x64, 64\nbootload block: yes\nbootload write: 0x00 at 0x7F92\n0xFF padding: 0 bytes\nfile length: 65808 bytes\nrun: 0x0000-0xFFFF 65536 bytes\ntotal: 65536 bytes in 1 run\n' ""
run --describe hand.iic -M 0x20
expect "describe a hand-written IIC image" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0xFFFF\nproduct ID: 0x0001\ndevice ID: 0x1234\nConfig0: none\nrecords: 2\nrecord lengths: 2, 1\nbootload block: no\n0xFF padding: 0 bytes\nfile length: 18 bytes\nrun: 0x0010-0x0011 2 bytes\ntotal: 2 bytes in 1 run\n' ""
# The device ID's two bytes, low one first.
bytes b247053121341200021000aabb > id.iic
run --describe id.iic
expect "describe: the device ID low byte first" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x1234\nConfig0: none\nrecords: 1\nrecord lengths: 2\nbootload block: no\n0xFF padding: 0 bytes\nfile length: 13 bytes\nrun: 0x1000-0x1001 2 bytes\ntotal: 2 bytes in 1 run\n' ""

# --- The form told by the content, where no switch names it; a switch always wins.
printf '\xb2\x00\x01' > odd.bix
run --describe -BI odd.bix
expect "describe BIX" 0 $'form: BIX\nrun: 0x0000-0x0002 3 bytes\ntotal: 3 bytes in 1 run\n' ""
run --describe odd.bix
expect "a PROM byte whose IIC layout breaks: BIX" 0 $'form: BIX\nrun: 0x0000-0x0002 3 bytes\ntotal: 3 bytes in 1 run\n' ""
# An IIC layout that breaks after a record: none of what the attempt stored stays.
bytes b247053121000000011000aa01 > broken.bix
run --describe broken.bix
expect "an IIC layout broken after a record: BIX" 0 $'form: BIX\nrun: 0x0000-0x000C 13 bytes\ntotal: 13 bytes in 1 run\n' ""
run --describe --iic-input odd.bix
expect "--iic-input wins" 2 "" $'Error: The input file is not a valid IIC file.\nodd.bix: offset 0x0000: the header of PROM type 0xB2 takes 7 bytes, the file holds 3\n'
printf '\x02\x00\x10\x3a' > fw.bix
run --describe fw.bix
expect "a BIX image told by its content" 0 $'form: BIX\nrun: 0x0000-0x0003 4 bytes\ntotal: 4 bytes in 1 run\n' ""
printf '\xef\xbb\xbf\r\n \t\n:0100000011EE\n:00000001FF\n' > marked.hex
run --describe marked.hex
expect "HEX after a byte-order mark and blank lines" 0 $'form: HEX\nrecord types: 00 01\nend record: yes\nstart address: none\nrun: 0x0000-0x0000 1 byte\ntotal: 1 byte in 1 run\n' ""
run --describe -BI marked.hex
expect "-BI wins over HEX text" 0 $'form: BIX\nrun: 0x0000-0x0021 34 bytes\ntotal: 34 bytes in 1 run\n' ""
printf ':\xb2\x00' > colon.bix
run --describe colon.bix
expect "a BIX that begins with ':' is HEX by the rule" 2 "" $'Error: The input file is not a valid hex file.\ncolon.bix: 1: byte 0xB2 at column 2 is not a hex digit\n'
run --describe -BI colon.bix
expect "-BI reads it" 0 $'form: BIX\nrun: 0x0000-0x0002 3 bytes\ntotal: 3 bytes in 1 run\n' ""
cp want.iic boot.bin
run --describe boot.bin
expect "an IIC image whatever its name" 0 $'form: IIC\nPROM type: 0xB2\nvendor ID: 0x0547\nproduct ID: 0x2131\ndevice ID: 0x0000\nConfig0: none\nrecords: 2\nrecord lengths: 3, 1\nbootload block: yes\nbootload write: 0x00 at 0x7F92\n0xFF padding: 0 bytes\nfile length: 24 bytes\nrun: 0x1000-0x1002 3 bytes\nrun: 0x2000-0x2000 1 byte\ntotal: 4 bytes in 2 runs\n' ""

# --- --describe of HEX: the record types and start addresses as read.
printf ':0400000500010203F1\r\n:00000001FF\r\n' > linear.hex
run --describe linear.hex
expect "only a type 05 record: no 'none'" 0 $'form: HEX\nrecord types: 01 05\nend record: yes\nstart address: 0x00010203 (EIP, type 05)\ntotal: 0 bytes in 0 runs\n' ""
printf ':0100000011EE\r\n:00000001FF\x1a' > eot.hex
run --describe eot.hex
expect "an end record that 0x1A follows" 0 $'form: HEX\nrecord types: 00 01\nend record: yes\nstart address: none\nrun: 0x0000-0x0000 1 byte\ntotal: 1 byte in 1 run\n' ""
printf ':020000040000FA\n:10010000000102030405060708090A0B0C0D0E0F77\n:00000001FF\n' > fast.hex
run --describe fast.hex
expect "a common 16-byte line records type 00" 0 $'form: HEX\nrecord types: 00 01 04\nend record: yes\nstart address: none\nrun: 0x0100-0x010F 16 bytes\ntotal: 16 bytes in 1 run\n' ""

printf ':0400100001020304E3\n' > bad.hex
run --describe bad.hex
expect "describe a damaged HEX file" 2 "" $'Error: The input file is not a valid hex file.\nbad.hex: 1: checksum mismatch: found E3, needed E2\n'
run --describe missing.hex
expect "describe a missing file" 2 "" $'Error: Unable to open input file.\nmissing.hex: No such file or directory\n'

finish
