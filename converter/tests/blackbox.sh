#!/usr/bin/env bash
# Black-box tests of the imgpack program: stdout, stderr, exit code and the bytes of every file.
# Usage: blackbox.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine). Its console
# writes CR LF line ends, and Windows cases take the place of the POSIX file-system ones.
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1

help=$'\nIMGPACK [-AIBRH?] [-S symbol] [-M memsize] [-C Config0Byte] [-F firstByte] [-O filename] Source\n\n    Source - Input filename\n    A      - Output file in the A51 file format\n    B      - Output file in the BIX file format (Default)\n    BI     - Input file in the BIX file format (hex is default)\n    C      - Config0 BYTE for RX40 and RX60 (Default = 0x04)\n    F      - First byte (0xB0, 0xB2, 0xB6, 0xC0, 0xC2) (Default = 0xB2)\n    H|?    - Display this help screen\n    I      - Output file in the IIC file format\n    M      - Maximum memory size, also used as BIX out file size. (Default = 8k)\n    O      - Output filename\n    P      - Product ID (Default = 2131)\n    R      - Append bootload block to release reset\n    S      - Public symbol name for linking\n    V      - Vendor ID (Default = 0x0547) \n'

# expect_bytes NAME FILE HEX
expect_bytes() {
  local got
  got=$(od -An -v -tx1 "$2" 2>/dev/null | tr -d ' \n')
  if [ "$got" = "$3" ]; then pass; else fail "$1: $2 holds '$got', want '$3'"; fi
}

expect_absent() {
  if [ -e "$2" ]; then fail "$1: $2 exists"; else pass; fi
}

printf ':0310000012345651\r\n:012000007867\r\n:00000001FF\r\n' > fw.hex

# --- help and command-line errors
run;                      expect "no arguments" 0 "$banner$help" ""
for h in /? -h -H -AH; do
  run "$h";               expect "help $h" 0 "$banner$help" ""
done
run -X -H;                expect "invalid before help" 2 "$banner" $'Error: Invalid command line switch.\n'
run --help;               expect "--help" 0 "$banner$help" ""
run fw.hex --help -X;     expect "--help before invalid" 0 "$banner$help" ""
run --version;            expect "--version" 0 "${banner#*$'\n'}" ""
run -A --version fw.hex;  expect "--version after a switch" 0 "${banner#*$'\n'}" ""
run -X --version;         expect "invalid before --version" 2 "$banner" $'Error: Invalid command line switch.\n'
run --Help;               expect "--Help" 2 "$banner" $'Error: Invalid command line switch.\n'
run -H -X;                expect "help before invalid" 0 "$banner$help" ""
run fw.hex -M;            expect "value switch last" 2 "$banner" $'Error: Missing value for command line switch.\n'
run -F 0xB0 fw.hex;       expect "codeless with source" 2 "$banner" \
                            $'Error: File type mismatch.  Attempted to put code in a codeless PROM type.\n'
expect_absent "codeless with source" fw.bix
run missing.hex;          expect "missing input" 2 "$banner" $'Error: Unable to open input file.\n'
expect_absent "missing input" missing.bix

# --- BIX
summary 65536 0
run fw.hex;               expect "default BIX" 0 "$banner$S" ""
[ "$(wc -c < fw.bix)" -eq 65536 ] && pass || fail "default BIX: size"
printf ':10010000000102030405060708090A0B0C0D0E0F77\n' > low.hex
summary 8192 0
run -M 0x2000 -S ignored low.hex
expect "memsize 8192" 0 "$banner$S" ""
head -c 8192 /dev/zero | tr '\0' '\252' > want.bix
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' |
  dd of=want.bix bs=1 seek=256 conv=notrunc status=none
cmp -s low.bix want.bix && pass || fail "memsize 8192: absent bytes are not 0xAA"
run -M 0x20 -O small.bix fw.hex
expect "too big" 2 "$banner" $'Error:  Input image too big for output file size.  Addr = 0x1000, len = 0x3.\n'
expect_absent "too big" small.bix
printf '\x0d\x0a\x1a\xaa' > odd.bix
summary 6 0
run -BIB -M 6 odd.bix;    expect "BIX to BIX" 0 "$banner$S" ""
expect_bytes "BIX to BIX" odd.bix 0d0a1aaaaaaa
run -M 0x10000 -O empty.bix fw.hex
expect "memsize 0" 2 "$banner" $'Error:  Input image too big for output file size.  Addr = 0x1000, len = 0x3.\n'
printf ':00000001FF\r\n' > end.hex
run -M 0x10000 end.hex;   expect "empty image" 0 "$banner$done_line" ""
expect_bytes "empty image" end.bix ""

# --- IIC
summary 12 4
run -I fw.hex;            expect "IIC" 0 "$banner$S" ""
expect_bytes "IIC" fw.iic b247053121000000031000123456000120007880017f9200
run -ai -F 0xC2 -O c2.iic fw.hex
expect_bytes "IIC C2" c2.iic c2470531210000040003100012345600012000788001e60000
run -I -F 0xb6 -V 0x1234 -P 0x5678 -C 7 -O b6.iic fw.hex
expect_bytes "IIC B6" b6.iic b6341278560000070000031000123456000120007880017f9200
run -F 0xB0 -I -O hdr.iic; expect "header only" 0 "$banner$done_line" ""
expect_bytes "header only" hdr.iic b0470531210000
run -F 0xB4 -I -O hdr.iic; expect_bytes "header only B4" hdr.iic b44705312100000400
cp fw.iic keep.iic
run -I -F 0xBA -O keep.iic fw.hex
expect "unknown PROM type" 2 "$banner" $'Error: Unrecognized first byte.  Must be even values B0-BA.\n'
cmp -s keep.iic fw.iic && pass || fail "unknown PROM type: existing output changed"
run -I -F 0xB8 -O new.iic fw.hex
expect_absent "unknown PROM type" new.iic

# --- A51
summary 15 4
run -A fw.hex;            expect "A51" 0 "$banner$S" ""
date_line=$(sed -n 4p fw.a51)
if [[ "$date_line" =~ ^\;\;\ Date:$'\t'.+\ at\ .+$'\r'$ ]]; then pass; else fail "A51 date line: $date_line"; fi
sed 4d fw.a51 > fw.a51.rest
printf '%s\r\n' ';;--------------------------------------------------------------------------------------' \
  $';; File:\tfw.a51' $';; Source:\tfw.hex' \
  ';;--------------------------------------------------------------------------------------' \
  $'fw_seg\tsegment\tcode' $'\t\trseg\tfw_seg' $'public\t\tfw' 'fw:' \
  $'\t\t; Type = a5H, Start = 1000H, Length = 0003H' $'\t\tdb\t0a5H,010H,000H,000H,003H' \
  $'\t\tdb\t012H,034H,056H' '' \
  $'\t\t; Type = a5H, Start = 2000H, Length = 0001H' $'\t\tdb\t0a5H,020H,000H,000H,001H' \
  $'\t\tdb\t078H' '' $'\t\tdb\t05aH\t\t;End of blocks' $'\t\tend' > want.a51
cmp -s fw.a51.rest want.a51 && pass || { fail "A51 text"; diff want.a51 fw.a51.rest | cat -A | head; }
run -F 0xB0 -A -O none.a51
summary 1 0
expect "A51 without source" 0 "$banner$S" ""
grep -q $'^;; Source:\t(none)\r$' none.a51 && grep -q $'^none:\r$' none.a51 && pass || fail "A51 without source"

# --- output files change only on success
mkdir sub
for kind in "" -I -A; do
  run $kind -O nodir/x.out fw.hex
  expect "no directory $kind" 2 "$banner" $'Error: Unable to create output file.\n'
done
run -O "" fw.hex;         expect "empty output name" 2 "$banner" $'Error: Unable to create output file.\n'
run -O sub fw.hex;        expect "directory as output" 2 "$banner" $'Error: Unable to create output file.\n'

cp fw.hex same.hex
run -BIB -O same.hex same.hex
summary 65536 0
expect "output replaces source" 0 "$banner$S" ""
[ "$(wc -c < same.hex)" -eq 65536 ] && pass || fail "output replaces source: size"

# --- Windows: device names, backslash paths, no wildcard expansion, the locale's date and time
if $windows; then
  summary 65536 0
  run -O NUL fw.hex;        expect "NUL" 0 "$banner$S" ""
  expect_absent "NUL" NUL
  cp fw.hex sub/fw.hex
  summary 12 4
  run -I 'sub\fw.hex';      expect "backslash path" 0 "$banner$S" ""
  expect_bytes "backslash path" sub/fw.iic b247053121000000031000123456000120007880017f9200
  run '*.hex';              expect "no wildcard expansion" 2 "$banner" $'Error: Unable to open input file.\n'
  [ -z "$(ls -A | grep '\.imgpack-')" ] && pass || fail "temporary files left: $(ls -A)"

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
  $us_ok && pass || fail "A51 date line in en-US: $us_line"
  LC_ALL=de_DE.UTF-8 "${imgpack[@]}" -A -O de.a51 fw.hex >/dev/null
  de_line=$(sed -n 4p de.a51)
  if [[ "$de_line" =~ ^\;\;\ Date:$'\t'(.+)\ at\ .+$'\r'$ ]] &&
     [ "${BASH_REMATCH[1]}" != "$(date +%-m/%-d/%Y)" ]; then
    pass
  else
    fail "A51 date line does not follow the locale: $de_line"
  fi
else
  run -O /dev/full fw.hex;  expect "/dev/full" 2 "$banner" $'Error: Unable to write output file.\n'
  summary 12 4
  "${imgpack[@]}" -O /dev/stdout -I fw.hex 2>/dev/null | cat > piped.out
  cmp -s piped.out fw.iic && pass || fail "/dev/stdout: the file bytes alone"

  cp fw.hex big.hex
  printf 'previous' > big.bix
  chmod 640 big.bix
  ( ulimit -f 16; "${imgpack[@]}" big.hex >stdout.txt 2>stderr.txt; echo $? > rc.txt )
  [ "$(cat rc.txt)" = 2 ] && grep -qx 'Error: Unable to write output file.' stderr.txt && pass \
    || fail "file size limit: rc=$(cat rc.txt) $(cat stderr.txt)"
  [ "$(cat big.bix)" = previous ] && pass || fail "file size limit: existing output changed"
  cp fw.hex big2.hex
  ( ulimit -f 16; "${imgpack[@]}" -O big2.hex big2.hex >/dev/null 2>&1 )
  cmp -s big2.hex fw.hex && pass || fail "file size limit: source written over"
  [ -z "$(ls -A | grep '\.imgpack-')" ] && pass || fail "temporary files left: $(ls -A)"

  run big.hex
  [ "$(stat -c %a big.bix)" = 640 ] && pass || fail "permission bits not kept: $(stat -c %a big.bix)"
  ln -s sub/target.bix link.bix
  printf old > sub/target.bix
  run -O link.bix fw.hex
  [ -L link.bix ] && [ "$(wc -c < sub/target.bix)" -eq 65536 ] && pass || fail "symbolic link replaced"

  if [ "$(id -u)" != 0 ]; then
    printf old > ro.bix; chmod 444 ro.bix
    run -O ro.bix fw.hex
    expect "read-only output" 2 "$banner" $'Error: Unable to create output file.\n'
  fi
fi

finish
