#!/usr/bin/env bash
# The options of the real wiremon.exe under Wine: --help, --version and wrong arguments; --print
# and --log with no board; and, with --standin inside with_standin and on_display, against the
# stand-in board driver: --print of the bytes set, and the log of a window whose board changes.
# Console text and log lines end in CR LF.
# Usage: options.sh WINE WIREMON_EXE [--standin]
set -uo pipefail
source "$(dirname "$(realpath "$0")")/../../core/tests/options_lib.sh"
wine=$1
wiremon=$(realpath "$2")
standin=${3:-}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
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
absent_row=$(row -127.9375 $(yes FF | head -40))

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
  done
  check "--print --log: header once" diff <(printf '%s\n' "$header" "$absent_row" "$absent_row") <(untimed new.csv)
  check "--print --log: CR LF line ends" crlf_lines new.csv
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
fi

finish
