# What the black-box scripts of wiremon's options share (in monitor/qt/tests for the Linux
# program, through its scratch_lib.sh; in monitor/win32/tests for wiremon.exe under Wine): the
# tally, waiting, and what --print and --log write. Sourced; each script has its own way to run
# the program, which knows how it starts and what its console writes.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check NAME COMMAND...: fails NAME unless COMMAND succeeds.
check() {
  local name=$1
  shift
  "$@" || fail "$name"
}
# finish: the script's verdict and exit code.
finish() {
  local script
  script=$(basename "$0" .sh)
  if [ "$failures" -gt 0 ]; then
    echo "$script: $failures failed" >&2
    exit 1
  fi
  echo "$script: all passed"
  exit 0
}

# The summary line of a load of IMAGE (in srec_info's FORMAT) under the name NAME: its byte count,
# first and last address as srec_info reads them.
summary() { # NAME IMAGE FORMAT [REGISTER]
  local first='' last='' count=0 from to
  while read -r from to; do
    [ -n "$first" ] || first=$from
    count=$((count + 0x$to - 0x$from + 1))
    last=$to
  done < <(srec_info "$2" "$3" 2>/dev/null |
    sed -n 's/^\(Data: \)\? *\([0-9A-F]\{4\}\) - \([0-9A-F]\{4\}\)$/\2 \3/p')
  echo "wiremon: loaded $1: $count bytes from 0x$first to 0x$last, verified; the CPU runs" \
    "(0x${4:-7F92} = 00)"
}

# Polls COMMAND every 0.1 s for up to 60 s.
wait_for() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || return 1
    sleep 0.1
  done
}

# The CSV header and a line without its time column, from 40 hex bytes (missing ones are 00) of a
# board that holds still: the temperature's reads are its first two bytes.
header="time,temperature,t0119,t011A$(for ((a = 0x119; a <= 0x140; a++)); do printf ',%04X' "$a"; done)"
row() { # TEMPERATURE BYTE...
  local temperature=$1 bytes=("${@:2}") line i
  line=$temperature,${bytes[0]:-00},${bytes[1]:-00}
  for ((i = 0; i < 40; i++)); do line+=",${bytes[i]:-00}"; done
  echo "$line"
}
# A line of no answered read: every field empty.
unanswered_row=$(printf ',%.0s' {1..42})
# The log without its time column, which must be local ISO 8601 time with milliseconds and
# offset; CR LF made LF. A first line without a comma is what the file held before.
untimed() { # FILE
  local d='[0-9]'
  tr -d '\r' <"$1" | awk -F, -v header="$header" \
    -v time="^$d$d$d$d-$d$d-$d${d}T$d$d:$d$d:$d$d\\.$d$d$d[+-]$d$d:$d$d\$" '
    NR == 1 && ($0 == header || NF == 1) { print; next }
    $1 !~ time { print "bad time: " $0; next }
    { sub(/^[^,]*,/, ""); print }'
}

# The names that --print gives the 39 grid rows, each padded to the column of the bytes.
print_captions() {
  for caption in tempB1 tempB2 var0 var1 var2 var3 var4 var5 var6; do printf '%-11s\n' "$caption"; done
  for ((a = 0x122; a <= 0x13F; a++)); do printf '%04X       \n' "$a"; done
}

# What --print writes with no board (without CR).
print_no_board() {
  paste -d '' <(print_captions) <(yes FF | head -39)
  echo 'temperatur -127.9375'
}
