#!/usr/bin/env bash
# Black-box tests of how imgpack reads its source: line lengths at the edge of one text read,
# bounded memory on huge and endless input, FIFOs whose writer stays, and absolute source paths.
# Usage: blackbox_reading.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine); the cases that
# need POSIX files (FIFOs, /dev/zero, resource limits) and the absolute-path rule are skipped there.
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

# expect_run NAME RC STDERR
expect_run() {
  local want_err
  want_err=$(crlf "$3"; echo x); want_err=${want_err%x}
  if [ "$rc" = "$2" ] && [ "$err" = "$want_err" ]; then pass; else
    fail "$1: rc=$rc (want $2), stderr '$err'"
  fi
}

# same_bytes NAME GOT WANT
same_bytes() { if cmp -s "$2" "$3"; then pass; else fail "$1: $2 differs from $3"; fi; }

# A data record of 200 bytes 0x5A ('Z') at address 0, padded with checksum characters (never
# read) to LENGTH characters before its line end.
record200() {
  local line=":C8000000"
  line+=$(printf '5A%.0s' $(seq 200))
  while [ ${#line} -lt "$1" ]; do line+=0; done
  printf '%s' "$line"
}
head -c 200 /dev/zero | tr '\0' Z > zeds.bix

# --- A text read holds at most 499 characters, its line end included; CR LF counts as one.
# A longer line's second piece does not begin with ":".
for end_name in LF CRLF; do
  line_end=$'\n'; [ $end_name = CRLF ] && line_end=$'\r\n'
  for characters in 498 499 500; do
    name="$characters characters with $end_name"
    { record200 $((characters - 1)); printf '%s:00000001FF\n' "$line_end"; } > long.hex
    rm -f long.bix
    run -M 200 long.hex
    if [ "$characters" -le 499 ]; then
      expect_run "$name" 0 ""
      same_bytes "$name" long.bix zeds.bix
    else
      expect_run "$name" 2 "$not_hex"
      [ -e long.bix ] && fail "$name: output written" || pass
    fi
  done
done
# The CR of a CR LF is no character of the line: counted, it would complete the data.
printf ':01000000A\r\n' > cr.hex
run -M 16 cr.hex;         expect_run "CR before LF" 2 "$not_hex"
printf ':01000000A\r:00000001FF\n' > lone_cr.hex
run -M 1 lone_cr.hex;     expect_run "lone CR" 0 ""
printf '\x0a' > want.bix
same_bytes "lone CR" lone_cr.bix want.bix

# --- "/" groups without a further "/" are switches everywhere.
printf ':0310000012345651\r\n:012000007867\r\n:00000001FF\r\n' > fw.hex
run /I fw.hex;            expect_run "/I" 0 ""
[ -e fw.iic ] && pass || fail "/I: no fw.iic"
run '/?'
[ "$rc" = 0 ] && grep -q 'Display this help screen' stdout.txt && pass || fail "/?: rc=$rc"

if ! $windows; then
  # --- An argument that begins with "/" and holds another "/" is the source path; the output
  # goes beside it.
  mkdir -p abs elsewhere
  cp fw.hex abs/fw.hex
  (cd elsewhere && "${imgpack[@]}" -I "$work/abs/fw.hex" >/dev/null 2>&1) && pass \
    || fail "absolute source path: exit code $?"
  cmp -s abs/fw.iic fw.iic && pass || fail "absolute source path: abs/fw.iic differs from fw.iic"
  [ -z "$(ls elsewhere)" ] && pass || fail "absolute source path: wrote $(ls elsewhere)"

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
  bounded -O zero.bix "$zero";        expect_run "endless HEX" 2 "$not_hex"
  bounded -BIB -M 0x100 -O zero.bix "$zero"
  expect_run "endless BIX" 0 ""
  head -c 256 /dev/zero > want.bix
  same_bytes "endless BIX" zero.bix want.bix

  # --- A large input needs no more memory than a small one: 24 MB of records (the same 16 bytes
  # over and over) under a bound of 8 MB, and the peak resident size of both runs.
  yes ':10000000000102030405060708090A0B0C0D0E0F78' | head -n 550000 > large.hex
  printf ':00000001FF\n' >> large.hex
  head -n 1 large.hex > small.hex
  bounded -M 16 large.hex;            expect_run "24 MB input" 0 ""
  printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f' > want.bix
  same_bytes "24 MB input" large.bix want.bix
  peak_kib() {
    /usr/bin/time -f %M -o peak.txt "${imgpack[@]}" "$@" >/dev/null 2>&1 && cat peak.txt
  }
  small_peak=$(peak_kib -M 16 small.hex)
  large_peak=$(peak_kib -M 16 large.hex)
  if [ -n "$small_peak" ] && [ -n "$large_peak" ] && [ "$large_peak" -le $((small_peak + 1024)) ]
  then pass; else fail "peak memory: ${large_peak:-?} KiB for 24 MB, ${small_peak:-?} KiB for 44 bytes"; fi

  # --- A FIFO whose writer keeps it open after the end record: nothing past the end record is
  # waited for.
  mkfifo in.fifo
  { printf ':0100000011EE\r\n:00000001FF\r\n'; exec sleep 20; } > in.fifo &
  writer=$!
  bounded -M 4 -O fifo.bix in.fifo;   expect_run "FIFO kept open" 0 ""
  kill -0 "$writer" 2>/dev/null && pass || fail "FIFO kept open: imgpack waited for the writer"
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
  printf '\x11\xaa\xaa\xaa' > want.bix
  same_bytes "FIFO kept open" fifo.bix want.bix
fi

finish
