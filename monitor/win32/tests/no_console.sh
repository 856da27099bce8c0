#!/usr/bin/env bash
# wiremon.exe started with no console, as Explorer, a shortcut or Run start it: what ends it
# before a window (a wrong argument or board, a log that cannot be opened, the help, the version)
# shows in a message box captioned "wiremon" with the text a console gets, without its line end;
# the exit code is the console's, given once the box is closed. Started from a console, the same
# texts go to the console and no box appears (options.sh).
# Usage: on_display no_console.sh WINE WIREMON_EXE WITHOUT_CONSOLE_EXE
set -uo pipefail
source "$(dirname "$(realpath "$0")")/../../core/tests/options_lib.sh"
wine=$1
wiremon=$(realpath "$2")
without_console=$(realpath "$3")
# The program to start, as a Windows program names it.
wiremon_windows=$("$wine" winepath -w "$wiremon" 2>/dev/null | tr -d '\r')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# seen ARGS...: what the user saw of wiremon.exe started with no console, CR removed.
seen() { env $environment "$wine" "$without_console" "$wiremon_windows" "$@" </dev/null 2>&1 | tr -d '\r'; }
# console STREAM ARGS...: the console's text of stream 1 or 2, CR removed.
console() {
  local stream=$1
  shift
  env $environment "$wine" "$wiremon" "$@" </dev/null >out.raw 2>err.raw
  [ "$stream" = 1 ] && tr -d '\r' <out.raw || tr -d '\r' <err.raw
}
# ENVIRONMENT | ARGS | STATUS | STREAM: a box with the console's text of STREAM, then the exit
# code.
while IFS='|' read -r environment args status stream; do
  read -ra argv <<<"$args"
  console "$stream" "${argv[@]}" >text
  check "'$environment $args': the console's text" [ -s text ]
  { echo "box wiremon"; sed 's/^/| /' text; echo "exit $status"; } >want
  seen "${argv[@]}" >got
  check "'$environment $args' with no console" diff want got
done <<'CASES'
|--bogus|2|2
|--log|2|2
|--log missing\log.csv|2|2
|--print --log missing\log.csv|2|2
WIREMON_DEVICE=junk||2|2
|/?|0|1
|--help|0|1
|--version|0|1
CASES
environment=

# The texts themselves, beside the console's.
seen --bogus >got
check "--bogus: the message" diff <(printf '%s\n' 'box wiremon' \
  "| wiremon: unknown argument '--bogus' (wiremon --help lists the options)" 'exit 2') got
seen --version >got
check "--version: the message" diff <(printf '%s\n' 'box wiremon' "| wiremon $WIREMON_VERSION" 'exit 0') got

finish
