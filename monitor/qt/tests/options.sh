#!/usr/bin/env bash
# wiremon's options through the real programs: WIREMON (the real USB stack, no board here) and
# SIMULATED (the same program with a scripted simulated board, see simulated_wiremon.cpp), the
# window on Qt's offscreen platform. --help, --version and wrong arguments; --print with and
# without a board; a standard output that cannot be written; --log: the lines of a sequence of
# polls, the header, empty fields for unanswered reads, the temperature beside its own reads, the
# decimal point under a German locale, a last line without its line end, a log that cannot be
# opened, two programs starting one file, removal and rotation while logging, and (as root) a full
# file system, then freed. --no-window with no display: ended by --count, --duration and each
# stop signal, --log -, a board pulled in a tick, the log's folder removed, the log's lock held
# by another program, two programs appending.
# Usage: options.sh WIREMON SIMULATED
# Run as root, the cases that depend on permissions run again as nobody (setpriv).
set -uo pipefail
wiremon=$(realpath "$1")
simulated=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/scratch_lib.sh"
at_exit() { umount "$work/full" 2>/dev/null; }

# The German locale of the decimal point cases, built here: a fresh system has none generated,
# and without it the program would run in the C locale and the cases would test nothing.
german=(env LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8)
mkdir locale
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1 ||
  fail "no German locale: localedef -i de_DE -f UTF-8 failed (package locales)"
check "the German locale is in effect" [ "$("${german[@]}" locale decimal_point 2>/dev/null)" = , ]

# run PROGRAM ARGS...: status, out and err of the run, ended after 60 s.
run() {
  status=0
  timeout -k 10 60 "$@" >out 2>err || status=$?
}

# --- --help, --version and wrong arguments: ARGS | status | stdout pattern | stderr pattern.
while IFS='|' read -r args want_status want_out want_err; do
  read -ra argv <<<"$args"
  run "$wiremon" "${argv[@]}"
  check "'$args': exit code $status, expected $want_status" [ "$status" = "$want_status" ]
  want_out=${want_out//VERSION/${WIREMON_VERSION//./\\.}}
  check "'$args': standard output" grep -Eq "$want_out" <(cat out; echo)
  check "'$args': standard error" grep -Eq "$want_err" <(cat err; echo)
  [ "$want_status" = 0 ] || check "'$args': one line on standard error" [ "$(wc -l <err)" = 1 ]
  [ "$want_status" = 0 ] && check "'$args': nothing on standard error" [ ! -s err ]
done <<'CASES'
--help|0|^Usage: wiremon \[--log FILE\] \[--print\]|^$
-h|0|^Usage: wiremon |^$
-?|0|^Usage: wiremon |^$
/?|0|^Usage: wiremon |^$
--version|0|^wiremon VERSION$|^$
--print --help|0|^Usage: |^$
--bogus|2|^$|^wiremon: unknown argument '--bogus'
--print extra|2|^$|^wiremon: unknown argument 'extra'
--log|2|^$|^wiremon: --log needs a file name
--log=|2|^$|^wiremon: --log needs a file name
-platform|2|^$|^wiremon: -platform needs a value
-platform offscreen --version|0|^wiremon VERSION$|^$
-plattform offscreen|2|^$|^wiremon: unknown argument '-plattform'
CASES

# --help's lines that carry the program's constants, whole: the polled range and its length, the
# carried images, the default load range, the control registers, the default PROM type and the
# exit codes.
run "$wiremon" --help
while IFS= read -r line; do
  check "--help has the line '$line'" grep -qxF -- "$line" out
done <<'LINES'
Shows the controller memory 0x0119-0x0140 and the temperature of a Korvo board,
polled through the host driver at \\.\korvo-0.
              whose 40 bytes differ from the last line written (a new or
              0 when every read was answered, 3 when any read failed
  --load IMAGE  load IMAGE (a file, or B6INT, BLINKPA4 or CHECK carried by
  --range FIRST-LAST  the addresses a load may write (default 0000-1FFF)
              reset: C2 uses E600, the others 7F92 (default: an IIC image's
              own, else B2)
Exit code 2: a wrong argument, a log file that cannot be opened, an output that
range. After --load: 4 no board or access refused, 5 verify failed (the CPU
stays in reset), 6 the board was lost during the load.
LINES

# The toolkit's own options reach it: with no display, the window runs only on the platform that
# -platform names (status 124: still running when stopped).
for option in -platform --platform; do
  status=0
  env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY timeout 3 "$wiremon" "$option" offscreen \
    --log toolkit.csv >out 2>err || status=$?
  check "$option offscreen: the window ran (status $status)" [ "$status" = 124 ]
  check "$option offscreen: the log" grep -q '^time,' toolkit.csv
  rm -f toolkit.csv
done

# --- --print: a whole poll of a board, and exit codes with and without one.
printf '1 91 01 00 01 0A 3C 7F 80 FF 12 34 56 78 9A BC DE F0\n' >board
printf '1 absent\n' >absent
printf '1 failing\n' >failing
paste -d '' <(print_captions) <(printf '%s\n' 91 01 00 01 0A 3C 7F 80 FF 12 34 56 78 9A BC DE F0 $(yes 00 | head -22)) >board.want
echo 'temperatur 25.0625' >>board.want
print_no_board >no_board.want
# PROGRAM | script | status | expected output | standard error (with no answer: which board was
# looked for)
while IFS='|' read -r program script want_status want want_err; do
  case $program in wiremon) program=$wiremon ;; simulated) program=$simulated ;; esac
  WIREMON_SIMULATION=$work/$script run "$program" --print
  check "--print, $script: exit code $status, expected $want_status" [ "$status" = "$want_status" ]
  check "--print, $script: output" diff "$want" out
  check "--print, $script: standard error" [ "$(cat err)" = "$want_err" ]
done <<'CASES'
simulated|board|0|board.want|
simulated|absent|3|no_board.want|wiremon: no board with USB ID 0547:2131
simulated|failing|3|no_board.want|wiremon: no board with USB ID 0547:2131
wiremon|none|3|no_board.want|wiremon: no board with USB ID 0547:2131
CASES
# The decimal point stays under a German locale.
WIREMON_SIMULATION=$work/board run "${german[@]}" "$simulated" --print
check "--print, German locale" diff board.want out

# --- Standard output that cannot be written: one line on standard error and exit code 2, what
# else happened (a failed read, exit code 3 otherwise).
for args in "$wiremon --help" "$wiremon --version" "$wiremon --print" "$simulated --print"; do
  status=0
  WIREMON_SIMULATION=$work/board timeout -k 10 60 $args >/dev/full 2>err || status=$?
  check "$args >/dev/full: exit code $status, expected 2" [ "$status" = 2 ]
  check "$args >/dev/full: the message" diff - err \
    <<<"wiremon: cannot write the standard output: No space left on device"
done

# --- --log: the header, once, for a new or empty file, never when appending; a last line
# without its line end gets one; an unanswered read is an empty field.
board_row=$(row 25.0625 91 01 00 01 0A 3C 7F 80 FF 12 34 56 78 9A BC DE F0)
absent_row=$unanswered_row
printf 'kept\n' >kept.csv
printf 'kept' >unended.csv
: >empty.csv
# FILE | scripts of the --print runs | expected lines
while IFS='|' read -r file scripts want; do
  for script in $scripts; do
    WIREMON_SIMULATION=$work/$script run "$simulated" --print --log "$file"
    want_status=0
    [ "$script" = board ] || want_status=3
    check "--print --log $file ($script): exit code $status" [ "$status" = "$want_status" ]
  done
  eval "printf '%s\n' $want" >want
  check "--print --log $file: the lines" diff want <(untimed "$file")
done <<'CASES'
new.csv|board|"$header" "$board_row"
twice.csv|board absent board|"$header" "$board_row" "$absent_row" "$board_row"
empty.csv|board|"$header" "$board_row"
kept.csv|board board|kept "$board_row" "$board_row"
unended.csv|board board|kept "$board_row" "$board_row"
failing.csv|failing board|"$header" "$unanswered_row" "$board_row"
CASES
check "--print --log: lines end in LF alone" [ -z "$(tr -d -c '\r' <twice.csv)" ]
# A log line that cannot be written fails the run.
WIREMON_SIMULATION=$work/board run "$simulated" --print --log /dev/full
check "--print --log /dev/full: exit code $status, expected 2" [ "$status" = 2 ]
check "--print --log /dev/full: the message" grep -qx 'wiremon: logging stopped: cannot write /dev/full: No space left on device' err

# --- --log with the window: one line for the first tick and for every change of the 40 bytes,
# none for an unchanged tick, whatever changes between (temperature bytes, the last byte, no
# board). The temperature keeps its decimal point under a German locale.
cat >sequence <<'SCRIPT'
3 91 01 00 01
2 91 01 00 02
4 91 01 00 02
1 91 01 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7E
2 absent
1 absent
3 F8 FF 00 02
1 F8 FF 00 02
SCRIPT
{
  echo "$header"
  row 25.0625 91 01 00 01
  row 25.0625 91 01 00 02
  row 25.0625 91 01 00 02 $(yes 00 | head -35) 7E
  echo "$absent_row"
  row -127.5 F8 FF 00 02
} >sequence.want
for locale in C.UTF-8 de_DE.UTF-8; do
  rm -f sequence.done window.csv
  WIREMON_SIMULATION=$work/sequence env LOCPATH="$work/locale" LC_ALL=$locale "$simulated" \
    --log window.csv >out 2>err &
  pid=$!
  pids+=("$pid")
  check "window log, $locale: the script played" wait_for [ -e sequence.done ]
  check "window log, $locale: the window still runs" kill -0 "$pid"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "window log, $locale: one line per change" diff sequence.want <(untimed window.csv)
  check "window log, $locale: nothing on standard error" [ ! -s err ]
done

# A log that is a pipe, which has no size, gets the header once.
rm -f sequence.done
WIREMON_SIMULATION=$work/sequence "$simulated" --log /dev/stdout > >(cat >piped.csv) 2>err &
pid=$!
pids+=("$pid")
check "log to a pipe: the script played" wait_for [ -e sequence.done ]
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
sleep 0.5  # for cat to write the last of it
check "log to a pipe: one header, one line per change" diff sequence.want <(untimed piped.csv)

# --- A log that cannot be opened ends the program before the window, with exit code 2.
# FILE | the reason in the message. Run by the account that runs the tests and, for root, again
# by nobody, for whom permissions hold.
unopenable_cases() { # WIREMON
  mkdir -p folder readonly && chmod 555 readonly && : >readonly.csv && chmod 444 readonly.csv
  while IFS='|' read -r file reason; do
    if [ "$reason" = 'Permission denied' ] && [ -w "$(dirname "$file")" ] && [ -w "$file" -o ! -e "$file" ]; then
      echo "skipped: $file (this account writes it)"
      continue
    fi
    for args in "--log $file" "--print --log $file"; do
      run "$1" $args
      check "$args: exit code $status, expected 2" [ "$status" = 2 ]
      check "$args: the message" grep -qx "wiremon: cannot open the log $file: $reason" err
      check "$args: nothing on standard output" [ ! -s out ]
    done
  done <<'CASES'
missing/log.csv|No such file or directory
folder|Is a directory
readonly/log.csv|Permission denied
readonly.csv|Permission denied
CASES
}
unopenable_cases "$wiremon"
if [ "$(id -u)" = 0 ]; then
  mkdir -m 777 unprivileged
  (
    cd unprivileged || exit 1
    export XDG_RUNTIME_DIR=$work/unprivileged/runtime
    setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c "
      mkdir -m 700 '$XDG_RUNTIME_DIR'
      $(declare -f run check fail unopenable_cases)
      failures=0
      unopenable_cases '$wiremon'
      exit \$failures"
  ) || fail "the cases run as nobody"
fi

# whole_log FILE: the header, then only whole lines (a time and 43 fields), and a line end last.
whole_log() {
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || { echo "$1: no line end last"; return 1; }
  untimed "$1" | awk -F, -v header="$header" -v file="$1" '
    NR == 1 && $0 != header { print file ": no header: " $0; bad = 1 }
    NR > 1 && (NF != 43 || $0 ~ /^bad time/) { print file ": line " NR ": " $0; bad = 1 }
    END { exit bad || NR < 2 }'
}
# lines_in FILE N: FILE holds at least N lines.
lines_in() { [ -e "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# A board whose first byte counts up by one after every read, so that every tick changes it and
# its two reads in a tick differ.
printf '1 counting 00 01\n' >counting
rm -f counting.done

# --- Each line's temperature comes from the reads beside it, t0119 and t011A.
WIREMON_SIMULATION=$work/counting "$simulated" --log counting.csv >out 2>err &
pid=$!
pids+=("$pid")
check "changing byte: lines" wait_for lines_in counting.csv 20
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
check "changing byte: whole lines" whole_log counting.csv
check "changing byte: the temperature agrees with t0119 and t011A, which differ from 0119" \
  python3 - counting.csv <<'PY'
import csv, sys
lines = list(csv.reader(open(sys.argv[1])))[1:]
def temperature(low, high):
    magnitude = low + 256 * (high & 7)
    return (-magnitude if high >> 3 else magnitude) / 16
wrong = [line for line in lines if float(line[1]) != temperature(int(line[2], 16), int(line[3], 16))]
print(*wrong[:3], sep="\n")
sys.exit(1 if wrong or all(line[2] == line[4] for line in lines) else 0)
PY

# --- Two programs starting one new file write one header. The file is held locked while both
# start, so that both find it empty and wait for the lock.
flock two.csv sleep 3 &
holder=$!
pids+=("$holder")
check "one new file: the lock is held" wait_for eval '! flock -n two.csv true'
two=()
for i in 1 2; do
  WIREMON_SIMULATION=$work/board "$simulated" --print --log two.csv >/dev/null 2>&1 &
  two+=($!)
done
wait "${two[@]}" "$holder"
check "one new file: one header, two lines" diff <(printf '%s\n' "$header" "$board_row" "$board_row") <(untimed two.csv)

# --- The log follows its path: removed, rotated by logrotate with `create` and with
# `copytruncate`, the records go on in a file at the path that starts with the header.
# A change every 20 ticks: few enough lines that none falls between a rotation's steps (which no
# log writer can help), enough to see the records go on.
mkdir rotate
for ((i = 0; i < 1000; i++)); do printf '20 %02X\n' $((i % 256)); done >slow
WIREMON_SIMULATION=$work/slow "$simulated" --log rotate/log.csv >rotate.out 2>rotate.err &
pid=$!
pids+=("$pid")
check "rotation: lines" wait_for lines_in rotate/log.csv 3
rm rotate/log.csv
check "rotation: lines after rm" wait_for lines_in rotate/log.csv 3
if ! command -v logrotate >/dev/null; then
  fail "rotation: logrotate is missing (scripts/setup test installs it)"
else
  for mode in create copytruncate; do
    printf '%s {\n  rotate 5\n  %s\n}\n' "$work/rotate/log.csv" "$mode" >rotate/$mode.conf
    check "rotation: logrotate ($mode)" logrotate -f -s rotate/state rotate/$mode.conf
    check "rotation: lines after logrotate ($mode)" wait_for lines_in rotate/log.csv 3
  done
fi
check "rotation: the window still runs" kill -0 "$pid"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
for file in rotate/log.csv*; do check "rotation: $file" whole_log "$file"; done
check "rotation: two rotated files" [ -e rotate/log.csv.2 ]
check "rotation: nothing on standard error" [ ! -s rotate.err ]

# --- --no-window: recording with no display, toolkit or desktop (a window would abort here).
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
# --count ends the run; --log - writes the record to standard output.
WIREMON_SIMULATION=$work/counting run "${headless[@]}" "$simulated" --no-window --log count.csv --count 3
check "--no-window --count 3: exit code $status" [ "$status" = 0 ]
check "--no-window --count 3: whole lines" whole_log count.csv
# The counting board's byte at 0x0119 as each tick's first read found it.
check "--no-window --count 3: three ticks" diff <(printf '%s\n' 0119 00 2A 54) <(cut -d, -f5 count.csv)
check "--no-window --count 3: nothing on standard output or error" [ ! -s out ] && [ ! -s err ]
WIREMON_SIMULATION=$work/board run "${headless[@]}" "$simulated" --no-window --log - --count 2 --interval 20
check "--no-window --log -: exit code $status" [ "$status" = 0 ]
cp out stdout.csv
check "--no-window --log -: the record on standard output" diff <(echo "$header"; echo "$board_row") <(untimed stdout.csv)
check "--no-window --log -: nothing on standard error" [ ! -s err ]
# The real program with no board: one line of no board, until the duration ends the run.
run "${headless[@]}" "$wiremon" --no-window --log - --duration 0.5
check "wiremon --no-window, no board: exit code $status" [ "$status" = 0 ]
cp out none.csv
check "wiremon --no-window, no board: one line of no board" diff <(echo "$header"; echo "$unanswered_row") <(untimed none.csv)
WIREMON_SIMULATION=$work/counting run "${headless[@]}" "$simulated" --no-window --log duration.csv --duration 0.2
check "--no-window --duration 0.2: exit code $status" [ "$status" = 0 ]
check "--no-window --duration 0.2: whole lines" whole_log duration.csv

# Each of SIGINT, SIGTERM and SIGHUP ends the run after a whole line, with exit code 0. (timeout
# hands the signals on, to the program and to its process group, and ends a run that ignores
# them.) Under the sanitizers these runs make no leak check at exit: the check stops the program
# through a tracer in the same process group, and the group's copy of the signal arriving then
# leaves it hanging; the other runs make it.
for signal in INT TERM HUP; do
  rm -f signal.csv
  WIREMON_SIMULATION=$work/counting ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    timeout -k 10 60 "${headless[@]}" "$simulated" --no-window --log signal.csv >out 2>err &
  pid=$!
  pids+=("$pid")
  check "SIG$signal: lines" wait_for lines_in signal.csv 3
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  check "SIG$signal: exit code $status" [ "$status" = 0 ]
  check "SIG$signal: whole lines" whole_log signal.csv
  check "SIG$signal: nothing on standard output or error" [ ! -s out ] && [ ! -s err ]
done

# A board pulled after 20 reads of a tick: the line of that tick's reads, then the line of no
# board, in the window's record as without a window.
printf '1 91 01 00 01\n1 pull 20 91 01 00 02\n' >pull
pulled_row=",,,91,01,00,02$(printf ',00%.0s' {1..16})$(printf ',%.0s' {1..20})"
for mode in window no-window; do
  rm -f pull.csv
  args=(--log pull.csv)
  [ "$mode" = window ] || args+=(--no-window)
  WIREMON_SIMULATION=$work/pull timeout -k 10 60 "$simulated" "${args[@]}" >out 2>err &
  pid=$!
  pids+=("$pid")
  check "pulled board, $mode: four lines" wait_for lines_in pull.csv 4
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "pulled board, $mode: the tick's reads, then no board" \
    diff <(printf '%s\n' "$header" "$(row 25.0625 91 01 00 01)" "$pulled_row" "$unanswered_row") <(untimed pull.csv)
done

# The log's folder removed: one line saying that logging stopped, naming the file and why; the
# run goes on and ends with exit code 2, as lines were lost.
mkdir gone
# Ended by a signal as above, so again without the leak check.
WIREMON_SIMULATION=$work/counting ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  timeout -k 10 60 "${headless[@]}" "$simulated" --no-window --log gone/log.csv >out 2>err &
pid=$!
pids+=("$pid")
check "folder removed: lines" wait_for lines_in gone/log.csv 3
rm -r gone
check "folder removed: logging stopped" wait_for grep -q stopped err
sleep 1.5  # a retry or more, which must not speak again
kill -s TERM "$pid"
status=0
wait "$pid" || status=$?
check "folder removed: exit code $status, expected 2" [ "$status" = 2 ]
check "folder removed: one line on standard error" diff - err \
  <<<"wiremon: logging stopped: cannot write gone/log.csv: No such file or directory"

# Another program holding the log's lock: nothing is written until it lets go, whether the log
# is empty, holds whole lines or a last line without its line end.
# FILE CONTENT | expected lines after
while IFS='|' read -r content want; do
  printf "$content" >locked.csv
  # This script is the other program; the program it starts does not inherit the lock's file.
  exec {lock}<>locked.csv
  flock "$lock"
  inode=$(stat -c %i locked.csv)
  WIREMON_SIMULATION=$work/board timeout -k 10 60 "${headless[@]}" "$simulated" --no-window --log locked.csv --count 1 >out 2>err {lock}>&- &
  pid=$!
  pids+=("$pid")
  # The program waits for the lock (a blocked request in /proc/locks), or has ended.
  check "lock held ($content): the program waits" \
    wait_for eval "grep -qE -- '-> FLOCK .*:$inode ' /proc/locks || ! kill -0 $pid"
  check "lock held ($content): nothing written" diff <(printf "$content") locked.csv
  exec {lock}>&-
  status=0
  wait "$pid" || status=$?
  check "lock held ($content): exit code $status" [ "$status" = 0 ]
  eval "printf '%s\n' $want" >want
  check "lock held ($content): the lines after" diff want <(untimed locked.csv)
done <<'CASES'
|"$header" "$board_row"
kept\n|kept "$board_row"
kept|kept "$board_row"
CASES

# Two programs appending to one log at once: whole lines only, none of them empty.
rm -f both.csv
two=()
for i in 1 2; do
  WIREMON_SIMULATION=$work/counting timeout -k 10 60 "${headless[@]}" "$simulated" --no-window --log both.csv --count 300 >/dev/null 2>&1 &
  two+=($!)
done
for pid in "${two[@]}"; do
  status=0
  wait "$pid" || status=$?
  check "two programs appending: exit code $status" [ "$status" = 0 ]
done
check "two programs appending: whole lines" whole_log both.csv
check "two programs appending: one header and 600 lines" [ "$(wc -l <both.csv)" = 601 ]

# --- A full file system: logging stops with one line on standard error, the window goes on, and
# the log holds whole lines; once there is room again, logging resumes with one line on standard
# error.
if [ "$(id -u)" != 0 ]; then
  echo "skipped: the full file system (mounting a small tmpfs needs root)"
elif ! { mkdir full && mount -t tmpfs -o size=64k tmpfs full; }; then
  echo "skipped: the full file system (this system refuses to mount a tmpfs)"
else
  # Only a few kilobytes left: the header and some lines fit.
  head -c $((64 * 1024 - 4096)) /dev/zero >full/filler 2>/dev/null
  WIREMON_SIMULATION=$work/counting "$simulated" --log full/log.csv >out 2>err &
  pid=$!
  pids+=("$pid")
  check "full file system: logging stopped" wait_for grep -q stopped err
  lines=$(wc -l <full/log.csv)
  check "full file system: some lines were written ($lines)" [ "$lines" -ge 3 ]
  rm full/filler
  check "full file system: logging resumed" wait_for grep -q resumed err
  check "full file system: lines after resuming" wait_for lines_in full/log.csv $((lines + 20))
  check "full file system: the window still runs" kill -0 "$pid"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "full file system: a line on standard error when logging stopped, one when it resumed" \
    diff - err <<<"wiremon: logging stopped: cannot write full/log.csv: No space left on device
wiremon: logging resumed: full/log.csv"
  check "full file system: whole lines" whole_log full/log.csv
fi

finish
