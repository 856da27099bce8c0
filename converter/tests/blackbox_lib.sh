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
check() { # NAME COMMAND...: passes when the command succeeds
  local name=$1; shift
  if "$@"; then pass; else fail "$name"; fi
}

# run ARGS...: runs imgpack, leaving stdout in $out, stderr in $err and the exit code in $rc.
run() {
  "${imgpack[@]}" "$@" >stdout.txt 2>stderr.txt
  rc=$?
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

# summary BYTES CODE: sets $S to the summary lines of a run that wrote something.
summary() { printf -v S '%d Bytes written.\nTotal Code Bytes = %d\n%s' "$1" "$2" "$done_line"; }

# The last command of a script: prints the tally, fails when any check failed.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
