#!/usr/bin/env bash
# Black-box test of imgpack.exe's text on a console and redirected, under Wine in a German locale,
# whose console code page (850) is not UTF-8: a console takes the text as UTF-16 and shows a
# source named "Prüfung 固件.hex" as it is named; redirected, the lines are the UTF-8 bytes.
# Usage: blackbox_windows_console.sh IMGPACK.EXE, run through $IMGPACK_EMULATOR (Wine).
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

mkdir locale
if ! localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1; then
  fail "no German locale: localedef -i de_DE -f UTF-8 failed (package locales)"
  finish
  exit
fi
imgpack=(env LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8 "${imgpack[@]}")

name='Prüfung 固件.hex'
printf ':0310000012345651\r\nxx\r\n' >"$name"
where="$name: 2: 'x' at column 1, where a record begins with ':'"

echo "== redirected: the UTF-8 bytes"
run "$name"
expect "redirected" 2 "$banner" $'Error: The input file is not a valid hex file.\n'"$where"$'\n'

echo "== on a console: every character as named"
# script gives Wine a terminal, on which its console shows what the program wrote to it, in the
# terminal's UTF-8 (with its own cursor and line-end sequences around the lines).
SHELL=/bin/bash script -qec "$(printf '%q ' "${imgpack[@]}" "$name")" /dev/null >terminal </dev/null
check "console: the where line" grep -qF "$where" terminal
check "console: the banner" grep -qF "imgpack $IMGPACK_VERSION, free software" terminal

finish
