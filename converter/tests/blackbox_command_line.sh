#!/usr/bin/env bash
# Black-box tests of imgpack's command line and what each output kind holds: help, version and
# switch errors, BIX, IIC and A51 as the switches ask, public symbols, the image size, "/" switch
# groups and source paths. Checks stdout, stderr, exit code and the bytes of every file.
# Usage: blackbox_command_line.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine); there backslash
# paths, arguments without wildcard expansion and the locale's date take the place of the rule for
# source paths that begin with "/".
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fixtures

help=$'\nIMGPACK [-AIBRH?] [-S symbol] [-M memsize] [-C Config0Byte] [-F firstByte] [-O filename] Source\n\n    Source - Input filename\n    A      - Output file in the A51 file format\n    B      - Output file in the BIX file format (Default)\n    BI     - Input file in the BIX file format (hex is default)\n    C      - Config0 BYTE for RX40 and RX60 (Default = 0x04)\n    F      - First byte (0xB0, 0xB2, 0xB6, 0xC0, 0xC2) (Default = 0xB2)\n    H|?    - Display this help screen\n    I      - Output file in the IIC file format\n    M      - Maximum memory size, also used as BIX out file size. (Default = 8k)\n    O      - Output filename\n    P      - Product ID (Default = 2131)\n    R      - Append bootload block to release reset\n    S      - Public symbol name for linking\n    V      - Vendor ID (Default = 0x0547) \n    --iic-input - Input file in the IIC file format\n    --describe  - Describe the source instead of converting it\n'

# holds FILE HEX: FILE's bytes, as lower-case hex digits
holds() { [ "$(od -An -v -tx1 "$1" 2>/dev/null | tr -d ' \n')" = "$2" ]; }
# An A51 file's date line; the date is the first group.
date_pattern=$'^;; Date:\t(.+) at .+\r$'
matches() { [[ $1 =~ $2 ]]; }

# --- Help, version and command-line errors
run;                      expect "no arguments" 0 "$banner$help" ""
for h in /? -h -H -AH; do
  run "$h";               expect "help $h" 0 "$banner$help" ""
done
invalid=$'Error: Invalid command line switch.\n'
run -X -H;                expect "invalid before help" 2 "$banner" "$invalid-X: not a switch; imgpack --help lists them"$'\n'
run --help;               expect "--help" 0 "$banner$help" ""
run fw.hex --help -X;     expect "--help before invalid" 0 "$banner$help" ""
run --version;            expect "--version" 0 "${banner#*$'\n'}" ""
run -A --version fw.hex;  expect "--version after a switch" 0 "${banner#*$'\n'}" ""
run -X --version;         expect "invalid before --version" 2 "$banner" "$invalid-X: not a switch; imgpack --help lists them"$'\n'
run --Help;               expect "--Help" 2 "$banner" "$invalid--Help: not a switch; imgpack --help lists them"$'\n'
run --hlep;               expect "--hlep" 2 "$banner" "$invalid--hlep: not a switch; imgpack --help lists them"$'\n'
run --output x fw.hex;    expect "--output" 2 "$banner" "$invalid--output: not a switch; imgpack --help lists them"$'\n'
run -IQ fw.hex;           expect "a letter in a group" 2 "$banner" "$invalid-IQ: 'Q' is not a switch; imgpack --help lists them"$'\n'

# --- Values are wholly numbers: anything else is refused naming the switch, and nothing written.
bad_value=$'Error: Invalid value for command line switch.\n'
while IFS='|' read -r switch value where; do
  rm -f fw.bix fw.iic
  run -I "$switch" "$value" fw.hex
  expect "$switch '$value'" 2 "$banner" "$bad_value$where"$'\n'
  check "$switch '$value': nothing written" [ ! -e fw.iic ]
done <<'CASES'
-V|1d50|-V 1d50: not a number; write 0x1D50 for hexadecimal
-M|8k|-M 8k: not a number
-F|B2|-F B2: not a number; write 0xB2 for hexadecimal
-P|0x6099zz|-P 0x6099zz: not a number
-C| 4|-C  4: not a number
-C|019|-C 019: not a number; a leading 0 means octal: write 19 for decimal
-M|0x10001|-M 0x10001: a memory size is 0 to 0x10000 (64 KiB)
-M|-1|-M -1: a memory size is 0 to 0x10000 (64 KiB)
-m|65537|-m 65537: a memory size is 0 to 0x10000 (64 KiB)
CASES
# Accepted forms; a decimal ID gets a note with its hexadecimal value.
summary 12 4
run -I -V 0x1D50 -P 2131 -C 010 -F 0XB6 -O ids.iic fw.hex
expect "accepted forms" 0 "$banner$S" $'Note: -P 2131 is read as decimal: 0x0853.\n'
check "accepted forms: bytes" holds ids.iic b6501d53080000080000031000123456000120007880017f9200
run -I -V 1360 -P -0x1 -O ids.iic fw.hex
expect "decimal vendor ID" 0 "$banner$S" $'Note: -V 1360 is read as decimal: 0x0550.\n'
check "decimal vendor ID: bytes" holds ids.iic b25005ffff000000031000123456000120007880017f9200
run -H -X;                expect "help before invalid" 0 "$banner$help" ""
run fw.hex -M;            expect "value switch last" 2 "$banner" $'Error: Missing value for command line switch.\n'
run -F 0xB0 fw.hex;       expect "codeless with source" 2 "$banner" \
                            $'Error: File type mismatch.  Attempted to put code in a codeless PROM type.\n'
check "codeless with source: no output" [ ! -e fw.bix ]
run -F 0xB0 -I
expect "codeless PROM type without -O" 2 "$banner" \
  $'Error: No output filename given (use -O when there is no source).\n'

# --- BIX
summary 65536 0
run fw.hex;               expect "default BIX" 0 "$banner$S" ""
check "default BIX: size" [ "$(wc -c < fw.bix)" -eq 65536 ]
printf ':10010000000102030405060708090A0B0C0D0E0F77\n:00000001FF\n' > low.hex
summary 8192 0
run -M 0x2000 -S ignored low.hex
expect "memsize 8192" 0 "$banner$S" ""
head -c 8192 /dev/zero | tr '\0' '\252' > low_want.bix
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' |
  dd of=low_want.bix bs=1 seek=256 conv=notrunc status=none
check "memsize 8192: absent bytes are 0xAA" cmp -s low.bix low_want.bix
run -M 0x20 -O small.bix fw.hex
expect "too big" 2 "$banner" $'Error:  Input image too big for output file size.  Addr = 0x1000, len = 0x3.\nfw.hex: 1: a data record of 3 bytes at 0x1000 reaches past the memory size 0x20\n'
check "too big: no output" [ ! -e small.bix ]
# Common 16-byte lines, the second one too big: the where line names it.
printf ':10000000000102030405060708090A0B0C0D0E0F78\n:10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n' > two.hex
run -M 0x18 two.hex
expect "too big on a common line" 2 "$banner" $'Error:  Input image too big for output file size.  Addr = 0x10, len = 0x10.\ntwo.hex: 2: a data record of 16 bytes at 0x0010 reaches past the memory size 0x18\n'
printf '\x0d\x0a\x1a\xaa' > odd.bix
summary 6 0
run -BIB -M 6 odd.bix;    expect "BIX to BIX" 0 "$banner$S" ""
check "BIX to BIX: bytes" holds odd.bix 0d0a1aaaaaaa
summary 65536 0
run -M 0x10000 -O whole.bix fw.hex
expect "memsize 0x10000: 64 KiB" 0 "$banner$S" ""
check "memsize 0x10000: the whole image" cmp -s whole.bix want.bix
printf ':00000001FF\r\n' > end.hex
run -M 0 end.hex;         expect "empty image" 0 "$banner$done_line" ""
check "empty image: bytes" holds end.bix ""

# --- IIC
summary 12 4
run -I fw.hex;            expect "IIC" 0 "$banner$S" ""
check "IIC: bytes" holds fw.iic b247053121000000031000123456000120007880017f9200
run -ai -F 0xC2 -O c2.iic fw.hex
check "IIC C2: bytes" holds c2.iic c2470531210000040003100012345600012000788001e60000
run -I -F 0xb6 -V 0x1234 -P 0x5678 -C 7 -O b6.iic fw.hex
check "IIC B6: bytes" holds b6.iic b6341278560000070000031000123456000120007880017f9200
run -F 0xB0 -I -O hdr.iic; expect "header only" 0 "$banner$done_line" ""
check "header only: bytes" holds hdr.iic b0470531210000
run -F 0xB4 -I -O hdr.iic
check "header only B4: bytes" holds hdr.iic b44705312100000400
cp fw.iic keep.iic
run -I -F 0xBA -O keep.iic fw.hex
expect "unknown PROM type" 2 "$banner" $'Error: Unrecognized first byte.  Must be even values B0-BA.\n'
check "unknown PROM type: existing output unchanged" cmp -s keep.iic fw.iic
run -I -F 0xB8 -O new.iic fw.hex
check "unknown PROM type: no output" [ ! -e new.iic ]
summary 12 4
run -I -S 'my sym' -O sym.iic fw.hex
expect "IIC output ignores -S" 0 "$banner$S" ""

# --- A51
summary 15 4
run -A fw.hex;            expect "A51" 0 "$banner$S" ""
date_line=$(sed -n 4p fw.a51)
check "A51 date line: $date_line" matches "$date_line" "$date_pattern"
sed 4d fw.a51 > fw.a51.rest
printf '%s\r\n' ';;--------------------------------------------------------------------------------------' \
  $';; File:\tfw.a51' $';; Source:\tfw.hex' \
  ';;--------------------------------------------------------------------------------------' \
  $'fw_seg\tsegment\tcode' $'\t\trseg\tfw_seg' $'public\t\tfw' 'fw:' \
  $'\t\t; Type = a5H, Start = 1000H, Length = 0003H' $'\t\tdb\t0a5H,010H,000H,000H,003H' \
  $'\t\tdb\t012H,034H,056H' '' \
  $'\t\t; Type = a5H, Start = 2000H, Length = 0001H' $'\t\tdb\t0a5H,020H,000H,000H,001H' \
  $'\t\tdb\t078H' '' $'\t\tdb\t05aH\t\t;End of blocks' $'\t\tend' > want.a51
check "A51 text" cmp -s fw.a51.rest want.a51 || diff want.a51 fw.a51.rest | cat -A | head
run -F 0xB0 -A -O none.a51
summary 1 0
expect "A51 without source" 0 "$banner$S" ""
check "A51 without source: Source line" grep -q $'^;; Source:\t(none)\r$' none.a51
check "A51 without source: label" grep -q $'^none:\r$' none.a51

invalid_symbols=('a;b' 'my sym' '' '1abc' 'a-b' $'a\nb' "$(printf 'a%.0s' {1..256})")
for symbol in "${invalid_symbols[@]}"; do
  run -A -S "$symbol" -O sym.a51 fw.hex
  expect "invalid symbol '$symbol'" 2 "$banner" $'Error: Invalid public symbol name.\n'
  check "invalid symbol '$symbol': no output" [ ! -e sym.a51 ]
done
summary 15 4
for symbol in '?x_1' '_' 'Abc9' "$(printf 'a%.0s' {1..255})"; do
  run -A -S "$symbol" -O sym.a51 fw.hex
  expect "symbol '$symbol'" 0 "$banner$S" ""
  check "symbol '$symbol' labels the table" grep -qx "public"$'\t\t'"$symbol"$'\r' sym.a51
done

# --- "/" groups without a further "/" are switches everywhere.
rm -f fw.iic
summary 12 4
run /I fw.hex;            expect "/I" 0 "$banner$S" ""
check "/I: bytes" cmp -s fw.iic want.iic
run '/?';                 expect "/?" 0 "$banner$help" ""

if $windows; then
  # --- Backslash paths, no wildcard expansion, the locale's date and time
  mkdir sub
  cp fw.hex sub/fw.hex
  summary 12 4
  run -I 'sub\fw.hex';      expect "backslash path" 0 "$banner$S" ""
  check "backslash path: bytes" holds sub/fw.iic b247053121000000031000123456000120007880017f9200
  run '*.hex'
  expect "no wildcard expansion" 2 "$banner" $'Error: Unable to open input file.\n*.hex: Invalid file name\n'

  # One reading of the local clock in the standard forms of the user's locale: en-US writes
  # M/d/yyyy and h:mm:ss AM/PM. Another locale (German here) gives another date text, in a form
  # that is Windows' business, not this test's.
  first=$(date +%s)
  LC_ALL=en_US.UTF-8 "${imgpack[@]}" -A -O us.a51 fw.hex >/dev/null
  last=$(date +%s)
  us_line=$(sed -n 4p us.a51)
  us_ok=false
  for ((t = first; t <= last; t++)); do
    when=$(LC_ALL=C date -d "@$t" '+%-m/%-d/%Y at %-I:%M:%S %p')
    [ "$us_line" = $';; Date:\t'"$when"$'\r' ] && us_ok=true
  done
  check "A51 date line in en-US: $us_line" $us_ok
  LC_ALL=de_DE.UTF-8 "${imgpack[@]}" -A -O de.a51 fw.hex >/dev/null
  de_line=$(sed -n 4p de.a51)
  not_us_date() { matches "$de_line" "$date_pattern" && [ "${BASH_REMATCH[1]}" != "$(date +%-m/%-d/%Y)" ]; }
  check "A51 date line follows the locale: $de_line" not_us_date
else
  # --- An argument that begins with "/" and holds another "/" is the source path; the output
  # goes beside it.
  mkdir -p abs elsewhere
  cp fw.hex abs/fw.hex
  (cd elsewhere && "${imgpack[@]}" -I "$work/abs/fw.hex" >/dev/null 2>&1)
  status=$?
  check "absolute source path: exit code $status" [ "$status" = 0 ]
  check "absolute source path: abs/fw.iic" cmp -s abs/fw.iic want.iic
  check "absolute source path: nothing written elsewhere ($(ls elsewhere))" [ -z "$(ls elsewhere)" ]

  # --- Output that cannot be written is an error, for every kind of run.
  for args in --help --version "--describe fw.hex" "-H" "fw.hex"; do
    # shellcheck disable=SC2086
    "${imgpack[@]}" $args >/dev/full 2>stderr.txt
    rc=$?
    check "$args into a full disk: exit code $rc" [ "$rc" = 2 ]
    check "$args into a full disk: message" \
      [ "$(cat stderr.txt)" = "Error: Unable to write standard output." ]
  done
fi

finish
