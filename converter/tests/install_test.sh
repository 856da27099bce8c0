#!/usr/bin/env bash
# What `cmake --install` puts into a fresh prefix: the program, and on Linux its manual page
# beside it; the Windows tree installs the program alone.
# Usage: install_test.sh BUILD_DIR PREFIX PROGRAM_FILE_NAME linux|windows
set -uo pipefail
build=$1 prefix=$2 program=$3 system=$4

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null ||
  { echo "FAILED: cmake --install"; exit 1; }
[ -x "$prefix/bin/$program" ] || { echo "FAILED: no program bin/$program"; exit 1; }
case $system in
  windows) [ ! -e "$prefix/share" ] || { echo "FAILED: share/ installed on Windows"; exit 1; } ;;
  *) [ -f "$prefix/share/man/man1/imgpack.1" ] || { echo "FAILED: no manual page"; exit 1; } ;;
esac
