# What the black-box scripts of imgpack share: running the program, comparing what it printed,
# and the tally. Sourced with the program's path as $1 and the version it states in
# $IMGPACK_VERSION (ctest passes the project's); a Windows build (ending in .exe) runs through
# $IMGPACK_EMULATOR (Wine), and its console writes CR LF line ends.

imgpack=(${IMGPACK_EMULATOR:-} "$(realpath "$1")")
windows=false
[[ $1 == *.exe ]] && windows=true

passed=0
failed=0
banner=$'Intel Hex file to Korvo Binary file conversion utility\nimgpack '"${IMGPACK_VERSION:?the version imgpack states}"$', free software under the MIT licence: see LICENSE.txt\n'
done_line=$'Conversion completed successfully.\n'

pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAILED: $*"; }
check() { # NAME COMMAND...: passes when the command succeeds; returns its outcome
  local name=$1; shift
  if "$@"; then pass; else fail "$name"; return 1; fi
}

# run ARGS...: runs imgpack, leaving stdout in $out, stderr in $err and the exit code in $rc.
run() {
  local attempt
  for attempt in 1 2; do
    "${imgpack[@]}" "$@" >stdout.txt 2>stderr.txt
    rc=$?
    # Under Wine a run has been seen to end with code 1 and no output at all, which imgpack itself
    # never does (it ends with 0 or 2, and says why): such a run is repeated once.
    if ! $windows || [ "$rc" != 1 ] || [ -s stdout.txt ] || [ -s stderr.txt ] ||
       [ "$attempt" = 2 ]; then
      break
    fi
    echo "note: Wine ended a run with code 1 and no output; running it again"
  done
  out=$(cat stdout.txt; echo x); out=${out%x}
  err=$(cat stderr.txt; echo x); err=${err%x}
}

# expect NAME RC STDOUT STDERR, both texts with \n line ends
expect() {
  local want_out=$3 want_err=$4
  if $windows; then want_out=${3//$'\n'/$'\r\n'}; want_err=${4//$'\n'/$'\r\n'}; fi
  if [ "$rc" = "$2" ] && [ "$out" = "$want_out" ] && [ "$err" = "$want_err" ]; then pass; return; fi
  fail "$1: rc=$rc (want $2)"
  diff <(printf %s "$want_out") <(printf %s "$out") | sed 's/^/  stdout /'
  diff <(printf %s "$want_err") <(printf %s "$err") | sed 's/^/  stderr /'
}

# cannot_create FILE REASON, cannot_write FILE REASON: the message and where line of an output
# file that could not be made or written, for the system's reason.
cannot_create() { printf 'Error: Unable to create output file.\n%s: %s\n' "$1" "$2"; }
cannot_write() { printf 'Error: Unable to write output file.\n%s: %s\n' "$1" "$2"; }

# fixtures: fw.hex, a HEX source of four bytes, and its images by default: want.iic (-I) and
# want.bix.
fixtures() {
  printf ':0310000012345651\r\n:012000007867\r\n:00000001FF\r\n' > fw.hex
  printf '\xb2\x47\x05\x31\x21\x00\x00\x00\x03\x10\x00\x12\x34\x56\x00\x01\x20\x00\x78\x80\x01\x7f\x92\x00' > want.iic
  head -c 65536 /dev/zero | tr '\0' '\252' > want.bix
  printf '\x12\x34\x56' | dd of=want.bix bs=1 seek=4096 conv=notrunc status=none
  printf '\x78' | dd of=want.bix bs=1 seek=8192 conv=notrunc status=none
}

no_temporary_left() { [ -z "$(find . -name '.imgpack-*')" ]; }

# summary BYTES CODE: sets $S to the summary lines of a run that wrote something.
summary() { printf -v S '%d Bytes written.\nTotal Code Bytes = %d\n%s' "$1" "$2" "$done_line"; }

# The last command of a script: prints the tally, fails when any check failed.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
