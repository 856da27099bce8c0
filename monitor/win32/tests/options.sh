#!/usr/bin/env bash
# The options of the real wiremon.exe under Wine: --help (also /?, -? and -h), --version and wrong
# arguments; a standard output that cannot be written; --print, --log and --no-window with no
# board, --log also to a log path longer than MAX_PATH, a log whose last line has no line end and
# (as root) a full file system; and, with --standin inside with_standin and on_display, against
# the stand-in board driver: --print of the bytes set, --no-window --count, and the log of a
# window whose board changes, renamed away while it logs.
# Console text and log lines end in CR LF.
# Usage: options.sh WINE WIREMON_EXE [--standin]
set -uo pipefail
source "$(dirname "$(realpath "$0")")/../../core/tests/options_lib.sh"
wine=$1
wiremon=$(realpath "$2")
standin=${3:-}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; umount "$work/full" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1

# run ARGS...: status, out and err (CR LF made LF; crlf tells whether every line ended so). The
# user locale is RUN_LOCALE where set.
run() {
  status=0
  timeout 120 env ${RUN_LOCALE:+LC_ALL=$RUN_LOCALE} "$wine" "$wiremon" "$@" </dev/null >out.raw \
    2>err.raw || status=$?
  crlf=yes
  for f in out.raw err.raw; do
    [ -s "$f" ] || continue
    [ "$(grep -c $'\r$' "$f")" = "$(wc -l <"$f")" ] || crlf=no
  done
  tr -d '\r' <out.raw >out
  tr -d '\r' <err.raw >err
}
crlf_lines() { [ "$(grep -c $'\r$' "$1")" = "$(wc -l <"$1")" ]; }

print_no_board >no_board.want
absent_row=$unanswered_row  # no read answered: every field empty

if [ -z "$standin" ]; then
  # ARGS | status | stdout pattern | stderr pattern
  while IFS='|' read -r args want_status want_out want_err; do
    read -ra argv <<<"$args"
    run "${argv[@]}"
    check "'$args': exit code $status, expected $want_status" [ "$status" = "$want_status" ]
    want_out=${want_out//VERSION/${WIREMON_VERSION//./\\.}}
    check "'$args': standard output" grep -Eq "$want_out" <(cat out; echo)
    check "'$args': standard error" grep -Eq "$want_err" <(cat err; echo)
    check "'$args': CR LF line ends" [ "$crlf" = yes ]
    [ "$want_status" = 0 ] || check "'$args': one line on standard error" [ "$(wc -l <err)" = 1 ]
  done <<'CASES'
--help|0|^Usage: wiremon \[--log FILE\] \[--print\]|^$
/?|0|^Usage: wiremon |^$
-?|0|^Usage: wiremon |^$
-h|0|^Usage: wiremon |^$
--version|0|^wiremon VERSION$|^$
--bogus|2|^$|^wiremon: unknown argument '--bogus'
--log|2|^$|^wiremon: --log needs a file name
--log missing\log.csv|2|^$|^wiremon: cannot open the log missing\\log\.csv: .
--print --log missing\log.csv|2|^$|^wiremon: cannot open the log missing\\log\.csv: .
CASES

  # No driver: FF for every read, exit code 3; the decimal point also in a German locale. The log
  # gets its header once.
  for locale in C.UTF-8 de_DE.UTF-8; do
    RUN_LOCALE=$locale run --print --log new.csv
    check "--print, $locale: exit code $status, expected 3" [ "$status" = 3 ]
    check "--print, $locale: output" diff no_board.want out
    check "--print, $locale: CR LF line ends" [ "$crlf" = yes ]
    check "--print, $locale: the board looked for" [ "$(cat err)" = 'wiremon: no board at \\.\korvo-0' ]
  done
  check "--print --log: header once" diff <(printf '%s\n' "$header" "$absent_row" "$absent_row") <(untimed new.csv)
  check "--print --log: CR LF line ends" crlf_lines new.csv

  # --no-window with no board: the line of no board, then a wait for the board until the
  # duration ends the run; --log - writes to the standard output.
  run --no-window --log - --duration 0.5
  check "--no-window --log -: exit code $status, expected 0" [ "$status" = 0 ]
  check "--no-window --log -: one line of no board" diff <(printf '%s\n' "$header" "$absent_row") <(untimed out)
  check "--no-window --log -: CR LF line ends" [ "$crlf" = yes ]
  check "--no-window --log -: nothing on standard error" [ ! -s err ]

  # A last line without its line end (an editor saved it so) gets one before the first new line.
  printf 'kept' >unended.csv
  run --print --log unended.csv
  check "--print --log, a last line without its line end" \
    diff <(printf 'kept\r\n%s\r\n' "$(untimed new.csv | tail -n 1)") <(sed '2s/^[^,]*,//' unended.csv)

  # A log path longer than MAX_PATH (260 characters).
  long=$(printf 'd%.0s' {1..100})
  mkdir -p "$long/$long/$long"
  run --print --log "$long\\$long\\$long\\log.csv"
  check "--print, long log path: exit code $status, expected 3" [ "$status" = 3 ]
  check "--print, long log path: the board looked for" \
    [ "$(cat err)" = 'wiremon: no board at \\.\korvo-0' ]
  check "--print, long log path: the log" diff <(printf '%s\n' "$header" "$absent_row") \
    <(untimed "$long/$long/$long/log.csv")

  # A full file system: each --print writes its line whole or not at all (a short write is cut
  # back), so the log holds only whole lines.
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: the full file system (mounting a small tmpfs needs root)"
  elif ! { mkdir full && mount -t tmpfs -o size=64k tmpfs full; }; then
    echo "skipped: the full file system (this system refuses to mount a tmpfs)"
  else
    # One page left, about 54 lines.
    head -c $((64 * 1024 - 4096)) /dev/zero >full/filler 2>/dev/null
    for ((i = 0; i < 60; i++)); do run --print --log 'full\log.csv'; done
    check "full file system: logging failed" [ "$status" = 2 ]
    check "full file system: whole lines" \
      diff <(untimed new.csv | head -n 1; yes "$absent_row" | head -n $(($(wc -l <full/log.csv) - 1))) \
      <(untimed full/log.csv)
    check "full file system: a line end last" [ "$(tail -c 2 full/log.csv | od -An -c | tr -d ' ')" = '\r\n' ]
    umount full
  fi

  # A standard output that cannot be written: one line on standard error, exit code 2.
  for args in --help --version --print; do
    status=0
    timeout 120 "$wine" "$wiremon" $args </dev/null >/dev/full 2>err.raw || status=$?
    check "$args >/dev/full: exit code $status, expected 2" [ "$status" = 2 ]
    check "$args >/dev/full: the message" \
      grep -qx $'wiremon: cannot write the standard output: .*\r' err.raw
    check "$args >/dev/full: one line" [ "$(wc -l <err.raw)" = 1 ]
  done
else
  control() { "$wine" "$KORVO_STANDIN_CONTROL" "$@" </dev/null | tr -d '\r'; }
  board=(91 01 00 01 0A 3C 7F 80 FF 12 34 56 78 9A BC DE F0)
  control fill 00 >/dev/null
  control write 0119 "${board[@]}" >/dev/null
  paste -d '' <(print_captions) <(printf '%s\n' "${board[@]}" $(yes 00 | head -22)) >board.want
  echo 'temperatur 25.0625' >>board.want
  RUN_LOCALE=de_DE.UTF-8 run --print --log print.csv
  check "--print with a board: exit code $status, expected 0" [ "$status" = 0 ]
  check "--print with a board: output" diff board.want out
  check "--print --log with a board" diff <(printf '%s\n' "$header" "$(row 25.0625 "${board[@]}")") <(untimed print.csv)
  run --no-window --log record.csv --count 3 --interval 20
  check "--no-window --count 3 with a board: exit code $status, expected 0" [ "$status" = 0 ]
  check "--no-window --count 3 with a board: one line for unchanged ticks" \
    diff <(printf '%s\n' "$header" "$(row 25.0625 "${board[@]}")") <(untimed record.csv)

  # The window's log: a line for the first tick and for each change, none for unchanged ticks
  # (three whole ticks logged by the driver between the changes); FF with the board pulled. A
  # tick that the pull or the replug falls into reads part of each, so from there on the test
  # waits for lines that must come, and checks that no line repeats the one before it.
  changed=("${board[@]}")
  changed[2]=02
  last=("${changed[@]}" $(yes 00 | head -22))
  last[39]=7E
  last_row=$(row 25.0625 "${last[@]}")
  lines() { [ "$(tr -d '\r' 2>/dev/null <window.csv | wc -l)" -ge "$1" ]; }
  holds() { untimed window.csv | grep -qxF -- "$1"; }
  ends_with() { [ "$(untimed window.csv | tail -n 1)" = "$1" ]; }
  ticks_pass() { # waits until the driver has served three more whole ticks, up to 60 s
    control log >/dev/null
    local reads=0 tries=0
    until [ "$reads" -ge $((3 * 42)) ]; do
      tries=$((tries + 1))
      [ "$tries" -le 120 ] || { fail "three ticks in 60 s"; return; }
      sleep 0.5
      reads=$((reads + $(control log | grep -c '^read ')))
    done
  }
  env LC_ALL=de_DE.UTF-8 "$wine" "$wiremon" --log window.csv </dev/null >/dev/null 2>window.err &
  pid=$!
  check "window log: first tick" wait_for lines 2
  control write 011B 02 >/dev/null
  check "window log: a change" wait_for lines 3
  ticks_pass
  control write 0140 7E >/dev/null
  check "window log: a change of the last byte" wait_for lines 4
  ticks_pass
  {
    echo "$header"
    row 25.0625 "${board[@]}"
    row 25.0625 "${changed[@]}"
    echo "$last_row"
  } >window.want
  check "window log: one line per change" diff window.want <(untimed window.csv)
  # Renamed away while logging, as logrotate's create does: the next line starts a new file at
  # the path, with the header, and the renamed file keeps what it had.
  mv window.csv window.old
  control write 011B 03 >/dev/null
  check "window log: a new file after the rename" wait_for lines 2
  check "window log: the new file starts with the header" \
    [ "$(untimed window.csv | head -n 1)" = "$header" ]
  check "window log: the renamed file" diff window.want <(untimed window.old)
  control pull >/dev/null
  check "window log: the board pulled" wait_for holds "$absent_row"
  control plug >/dev/null
  control write 0119 "${last[@]}" >/dev/null
  check "window log: the board back" wait_for ends_with "$last_row"
  ticks_pass
  check "window log: the window still runs" kill -0 "$pid"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  check "window log: no line repeats the one before" [ -z "$(untimed window.csv | uniq -d)" ]
  check "window log: nothing after the board came back" ends_with "$last_row"
  check "window log: CR LF line ends" crlf_lines window.csv
  check "window log: nothing on standard error" [ ! -s window.err ]

  # The board by its device path, and the commands on it: one request a byte.
  control fill 00 >/dev/null
  control write 0119 "${board[@]}" >/dev/null
  run --list
  check "--list: exit code $status" [ "$status" = 0 ]
  check "--list: the device" [ "$(cat out)" = '\\.\korvo-0: can be opened' ]
  run --device '\\.\korvo-1' --print
  check "--device korvo-1 --print: exit code $status" [ "$status" = 3 ]
  check "--device korvo-1 --print: the board looked for" [ "$(cat err)" = 'wiremon: no board at \\.\korvo-1' ]
  control log >/dev/null
  for command in "--hold|01|the CPU is held in reset" "--run|00|the CPU runs"; do
    IFS='|' read -r option value said <<<"$command"
    run --device '\\.\korvo-0' "$option"
    check "$option: exit code $status" [ "$status" = 0 ]
    check "$option: message" [ "$(cat err)" = "wiremon: \\\\.\\korvo-0: $said (0x7F92 = $value)" ]
    check "$option: the register" [ "$(control log | grep -E '^(write|read)')" = "write 7F92 $value" ]
  done
  run --write 0200=A1B2
  check "--write: exit code $status" [ "$status" = 0 ]
  check "--write: the requests" [ "$(control log | grep -E '^(write|read)' | cut -d' ' -f1,2 | tr '\n' '|')" = "write 0200|write 0201|read 0200|read 0201|" ]
  check "--write: the memory" [ "$(control dump 0200 2 | tr '\n' ' ')" = "A1 B2 " ]
  run --read 0119-011A
  check "--read: exit code $status" [ "$status" = 0 ]
  check "--read: the dump" [ "$(cat out)" = "$(printf '0119  91 01%42s  ..' '')" ]
fi

finish
