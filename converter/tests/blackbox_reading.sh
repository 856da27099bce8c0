#!/usr/bin/env bash
# Black-box tests of how imgpack reads its source: the rules for lines and records against
# srec_cat's image, files from independent writers, bounded memory on huge and endless input,
# FIFOs whose writer stays, sources that cannot be read.
# Usage: blackbox_reading.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine); the cases that
# need POSIX files (FIFOs, /dev/zero, resource limits, a folder as the source) are skipped there.
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
binary=$(realpath "$1")
# An ASan build reserves terabytes of address space, so no ulimit -v can hold it; its own RSS
# limit stands in.
sanitized=false
grep -q __asan_init "$binary" && sanitized=true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

not_hex=$'Error: The input file is not a valid hex file.\n'
crlf() { if $windows; then printf %s "${1//$'\n'/$'\r\n'}"; else printf %s "$1"; fi; }

# ended RC STDERR: the last run ended with this exit code and standard error (stdout is the
# banner and summary, checked elsewhere).
ended() {
  local want_err
  want_err=$(crlf "$2"; echo x); want_err=${want_err%x}
  [ "$rc" = "$1" ] && [ "$err" = "$want_err" ] && return
  echo "  rc=$rc (want $1), stderr '$err'"
  return 1
}

# record ADDRESS TYPE DATA: a record with its checksum (DATA as hex digits)
record() {
  local body sum=0 i
  body=$(printf '%02X%04X%02X%s' $((${#3} / 2)) "$1" "$2" "$3")
  for ((i = 0; i < ${#body}; i += 2)); do sum=$((sum + 16#${body:i:2})); done
  printf ':%s%02X' "$body" $(((256 - sum % 256) % 256))
}
# repeat TEXT N: TEXT N times over
repeat() { local s=""; for ((i = 0; i < $2; i++)); do s+=$1; done; printf %s "$s"; }

# --- The reading rules. srec_cat's image of two plain records is what every valid way of writing
# them must give; every malformed line ends the run with the invalid-file message and no output.
data=$(record 0x10 0 01020304)
second=$(record 0x18 0 AB)
end=':00000001FF'
check "record helper: $data" [ "$data" = ':0400100001020304E2' ]
printf '%s\n%s\n%s\n' "$data" "$second" "$end" > clean.hex
srec_cat clean.hex -intel -fill 0xAA 0 0x20 -o rules_want.bix -binary
valid=(
  "CR LF|$data\r\n$second\r\n$end\r\n"
  "lone CR|$data\r$second\r$end\r"
  "line ends mixed|$data\r$second\n$end\r\n"
  "no line end at the end|$data\n$second"
  "byte-order mark|\xEF\xBB\xBF$data\r\n$second\r\n$end\r\n"
  "blank lines|\n \t\n$data\n\r\n$second\n\t\n$end\n"
  "blanks after the checksum|$data \t\n$second  \n$end\n"
  "lower case|$(tr A-F a-f <<<"$data")\n$second\n"
  "nothing after the end record|$data\n$second\n$end\nnot hex\n"
  "0x1A after the end record|$data\n$second\n$end\r\n\x1A"
  "0x1A right after the end record's checksum|$data\n$second\n$end\x1A\n"
  "a block's padding of 0x1A after an end record without line end|$data\n$second\n$end$(printf '\\x1A%.0s' {1..1100})"
  "end record with an address|$data\n$second\n$(record 0x1234 1 '')\n"
  "empty data record past the image|$(record 0x1000 0 '')\n$data\n$second\n$end\n"
  "address records|$(record 0 4 0000)\n$(record 0 2 0000)\n$data\n$second\n"
  "start records skipped|$(record 0 3 00001234)\n$(record 0 5 00001234)\n$data\n$second\n"
)
# A file without an end record converts with one warning line.
no_end=$'Warning: rule.hex ends without an end record; it may have been cut short.\n'
for case in "${valid[@]}"; do
  name=${case%%|*}
  printf '%b' "${case#*|}" > rule.hex
  rm -f rule.bix
  run -M 0x20 rule.hex
  warning=$no_end
  grep -q -e "$end" -e "$(record 0x1234 1 '')" rule.hex && warning=""
  check "$name" ended 0 "$warning"
  check "$name" cmp -s rule.bix rules_want.bix
done
# Each refused case ends with the message line and a where line (when the row gives one): the
# file, the line number and what is wrong.
invalid=(
  "damaged count digit|:0G00100001020304E2|1: 'G' at column 3 is not a hex digit"
  "damaged address digit|:04001X0001020304E2|1: 'X' at column 7 is not a hex digit"
  "damaged type digit|:040010G001020304E2|1: 'G' at column 8 is not a hex digit"
  "damaged data digit|:0400100001G20304E2|1: 'G' at column 12 is not a hex digit"
  "damaged checksum digit|:0400100001020304EG|1: 'G' at column 19 is not a hex digit"
  "sign in a field|:04001000-1020304E2|1: '-' at column 10 is not a hex digit"
  "bad checksum|:0400100001020304E3|1: checksum mismatch: found E3, needed E2"
  "count too high|:0500100001020304E1|1: count 05 calls for 20 hex digits, the line holds 18"
  "checksum missing|:0400100001020304|1: count 04 calls for 18 hex digits, the line holds 16"
  "joined line|:1000000001020304050607$(record 0x10 0 "$(repeat 07 16)")|1: ':' at column 24 is not a hex digit"
  "two records on one line|$data$second|1: ':' at column 20 is not a hex digit"
  "blank before the colon|$data\n $second|2: a blank at column 1, where a record begins with ':'"
  "no colon|${data#:}|1: '0' at column 1, where a record begins with ':'"
  "garbage after the checksum|$data x|1: a blank at column 20 is not a hex digit"
  "byte-order mark on the second line|$data\n\xEF\xBB\xBF$second|2: byte 0xEF at column 1, where a record begins with ':'"
  "type 06|$(record 0 6 '')|1: record type 06, not one of 00 to 05"
  "type 03 with count 2|$(record 0 3 0000)|1: a type 03 record takes count 04, not 02"
  "type 04 with count 1|$(record 0 4 00)|1: a type 04 record takes count 02, not 01"
  "1025 characters|$(record 0 0 "$(repeat 5A 255)")$(repeat ' ' 504)|1: the line is longer than 1024 characters"
  "1025 blanks|$(repeat ' ' 1025)|1: the line is longer than 1024 characters"
  "a bad record past the image|:0400FD0001020304F0|1: checksum mismatch: found F0, needed F5"
  "0x1A before the end record|$data\n$second\n\x1A:0100000011EE|3: 0x1A (end of text) at column 1, before the end record"
  "0x1A after a data record|$data\x1A\n$second|1: 0x1A (end of text) at column 20, before the end record"
  "end record with a count|$data\n$(record 0 1 00)|2: a type 01 record takes count 00, not 01"
  "type 02 with an address|$(record 0x10 2 0000)|1: a type 02 record takes address 0000, not 0010"
  "type 03 with an address|$(record 0x8000 3 00001234)|1: a type 03 record takes address 0000, not 8000"
  "type 04 with an address|$(record 1 4 0000)|1: a type 04 record takes address 0000, not 0001"
  "type 05 with an address|$(record 0xFFFF 5 00001234)|1: a type 05 record takes address 0000, not FFFF"
  "bad checksum after CR LF lines|$data\r\n$second\r\n$data\r\n:0400100001020304E3|4: checksum mismatch: found E3, needed E2"
  "bad checksum after lone CR lines|$data\r$second\r$data\r:0400100001020304E3|4: checksum mismatch: found E3, needed E2"
)
for case in "${invalid[@]}"; do
  name=${case%%|*}
  content=${case#*|}
  where=""
  if [[ $content == *"|"* ]]; then
    where="rule.hex: ${content##*|}"$'\n'
    content=${content%|*}
  fi
  printf '%b\n%s\n' "$content" "$end" > rule.hex
  rm -f rule.bix
  run -M 0x20 rule.hex
  if [ -n "$where" ]; then
    check "$name" ended 2 "$not_hex$where"
  else
    check "$name: exit code" [ "$rc" = 2 ]
    check "$name: message line" [ "$(head -n 1 stderr.txt | tr -d '\r')" = "${not_hex%$'\n'}" ]
    check "$name: where line" grep -q '^rule\.hex: [0-9]*: ' stderr.txt
  fi
  check "$name: no output" [ ! -e rule.bix ]
done
# Files that end in a lone 0x1A or are nothing else, without an end record.
for case in "a lone 0x1A|\x1A|1" "0x1A as the last line|$data\n$second\n\x1A|3"; do
  name=${case%%|*}
  content=${case#*|}
  printf '%b' "${content%|*}" > rule.hex
  rm -f rule.bix
  run -M 0x20 rule.hex
  check "$name" ended 2 \
    "${not_hex}rule.hex: ${content##*|}: 0x1A (end of text) at column 1, before the end record"$'\n'
  check "$name: no output" [ ! -e rule.bix ]
done
# Too big: the message line as ever, then the record's line.
printf '%s\n%s\n%s\n%s\n' "$data" "$(record 0 4 0001)" "$(record 0x10 0 AB)" "$end" > big.hex
run -M 0x20 big.hex
check "too big after a base" ended 2 $'Error:  Input image too big for output file size.  Addr = 0x10010, len = 0x1.\nbig.hex: 3: a data record of 1 bytes at 0x10010 reaches past the memory size 0x20\n'
check "too big after a base: no output" [ ! -e big.bix ]

# --- Records of up to 255 data bytes, lines of up to 1024 characters, against srec_cat's image.
for count in 243 244 255; do
  printf '%s\r\n%s\r\n' "$(record 0x100 0 "$(repeat A5 "$count")")" "$end" > long.hex
  srec_cat long.hex -intel -fill 0xAA 0 0x200 -o long_want.bix -binary
  run -M 0x200 long.hex;    check "$count data bytes" ended 0 ""
  check "$count data bytes" cmp -s long.bix long_want.bix
done
printf '%s%s\n%s\n' "$(record 0x100 0 "$(repeat A5 255)")" "$(repeat ' ' 503)" "$end" > long.hex
run -M 0x200 long.hex;      check "1024 characters" ended 0 ""
check "1024 characters" cmp -s long.bix long_want.bix

# --- Whole files from independent writers, against srec_cat's image of the same file: srec_cat's
# own longest records, and packihx's repacking of short ones.
head -c 40000 /dev/urandom > random.bin
srec_cat random.bin -binary -offset 0x1234 -o obs255.hex -intel -obs=255
srec_cat random.bin -binary -offset 0x0100 -o short.hex -intel -obs=7
peers=(obs255.hex)
if command -v packihx >/dev/null; then
  packihx < short.hex > packed.hex 2>/dev/null
  peers+=(packed.hex)
else
  fail "packihx is not installed (package sdcc, scripts/setup)"
fi
for file in "${peers[@]}"; do
  srec_cat "$file" -intel -fill 0xAA 0 0x10000 -o "${file%.hex}_want.bix" -binary
  run "$file";              check "$file" ended 0 ""
  check "$file" cmp -s "${file%.hex}.bix" "${file%.hex}_want.bix"
done

# --- Sources that cannot be read
run missing.hex
expect "missing input" 2 "$banner" $'Error: Unable to open input file.\nmissing.hex: No such file or directory\n'
check "missing input: no output" [ ! -e missing.bix ]

if ! $windows; then
  mkdir sub
  run sub;                expect "directory as source" 2 "$banner" $'Error: Unable to read input file.\n'
  check "directory as source: no output" [ ! -e sub.bix ]

  # bounded ARGS...: runs imgpack under a memory bound far below the inputs used here, and a time
  # bound.
  bounded() {
    if $sanitized; then
      ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=256 \
        timeout 60 "${imgpack[@]}" "$@" >stdout.txt 2>stderr.txt
    else
      timeout 60 bash -c 'ulimit -v 8192 && exec "$@"' bound "${imgpack[@]}" "$@" \
        >stdout.txt 2>stderr.txt
    fi
    rc=$?
    err=$(cat stderr.txt; echo x); err=${err%x}
  }

  # --- Endless input through a relative path: no line end in sight is no HEX file, at once; as
  # BIX, memsize bytes.
  zero=$(realpath --relative-to=. /dev/zero)
  bounded -O zero.bix "$zero"
  check "endless HEX" ended 2 "$not_hex$zero: 1: the line is longer than 1024 characters"$'\n'
  bounded -BIB -M 0x100 -O zero.bix "$zero"
  check "endless BIX" ended 0 ""
  head -c 256 /dev/zero > want.bix
  check "endless BIX" cmp -s zero.bix want.bix

  # --- A large input needs no more memory than a small one: 24 MB of records (the same 16 bytes
  # over and over) under a bound of 8 MB, and the peak resident size of both runs, at most 4 MiB
  # apart.
  yes ':10000000000102030405060708090A0B0C0D0E0F78' | head -n 550000 > large.hex
  printf ':00000001FF\n' >> large.hex
  head -n 1 large.hex > small.hex
  bounded -M 16 large.hex;            check "24 MB input" ended 0 ""
  printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' > want.bix
  check "24 MB input" cmp -s large.bix want.bix
  peak_kib() {
    /usr/bin/time -f %M -o peak.txt "${imgpack[@]}" "$@" >/dev/null 2>&1 && cat peak.txt
  }
  small_peak=$(peak_kib -M 16 small.hex)
  large_peak=$(peak_kib -M 16 large.hex)
  no_more_memory() {
    [ -n "$small_peak" ] && [ -n "$large_peak" ] && [ "$large_peak" -le $((small_peak + 4096)) ]
  }
  check "peak memory: ${large_peak:-?} KiB for 24 MB, ${small_peak:-?} KiB for 44 bytes" no_more_memory

  # --- A FIFO whose writer keeps it open after the end record: nothing past the end record is
  # waited for.
  mkfifo in.fifo
  { printf ':0100000011EE\r\n:00000001FF\r\n'; exec sleep 20; } > in.fifo &
  writer=$!
  bounded -M 4 -O fifo.bix in.fifo;   check "FIFO kept open" ended 0 ""
  check "FIFO kept open: imgpack did not wait for the writer" kill -0 "$writer"
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  printf '\x11\xaa\xaa\xaa' > want.bix
  check "FIFO kept open" cmp -s fifo.bix want.bix
fi

finish
