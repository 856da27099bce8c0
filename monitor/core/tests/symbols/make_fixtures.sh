#!/bin/sh
# Builds counter.c with sdcc as a user would and keeps the two files wiremon --symbols reads:
# counter.cdb, the debug file of a build with --debug, and counter.map, the linker map of a build
# without it (a user without a debug file has that one). External RAM is placed at 0x1800, inside
# the RAM the memory request reaches. Run from anywhere; needs sdcc.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debug" "$work/plain"
cp "$here/counter.c" "$work/debug/"
cp "$here/counter.c" "$work/plain/"
(cd "$work/debug" && sdcc -mmcs51 --debug --xram-loc 0x1800 counter.c)
(cd "$work/plain" && sdcc -mmcs51 --xram-loc 0x1800 counter.c)
cp "$work/debug/counter.cdb" "$here/"
cp "$work/plain/counter.map" "$here/"
