#!/usr/bin/env bash
# The Windows zip as a user gets it: built from a built Windows tree into a scratch folder, it
# holds exactly the two programs, the README and the licence, in one folder, with libusb's
# licence, its Debian source package (which unpacks, to the same licence) and the note on relinking
# in its folder libusb/; the unpacked imgpack.exe converts under Wine.
# Usage: zip_test.sh WINDOWS_BUILD_DIR WINE    (WINE: the wine64 loader, its prefix ready)
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
wine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failed=0
fail() { failed=1; echo "FAILED: $*"; }

"$top/scripts/package-zip" "$build" out >/dev/null || { echo "FAILED: scripts/package-zip"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
folder=korvo-tools-$version-windows-x64
zip=out/$folder.zip
[ -f "$zip" ] || { echo "FAILED: no $zip; out/ holds: $(ls out)"; exit 1; }
[ "$(ls out)" = "$folder.zip" ] || fail "out/ holds more than the zip: $(ls out)"

libusb=$top/build/windows-deps/libusb
expected=$( (printf '%s\n' "$folder/LICENSE.txt" "$folder/README.md" "$folder/imgpack.exe" \
  "$folder/wiremon.exe" "$folder/libusb/COPYING.txt" "$folder/libusb/README.txt"
  for file in "$libusb"/source/*; do echo "$folder/libusb/$(basename "$file")"; done) | sort)
entries=$(unzip -Z1 "$zip" | sort)
[ "$entries" = "$expected" ] ||
  fail "entries of the zip:"$'\n'"$(diff <(echo "$expected") <(echo "$entries"))"

for program in imgpack.exe wiremon.exe; do
  [ "$(unzip -p "$zip" "$folder/$program" | head -c 2)" = MZ ] || fail "$program is no Windows program"
done
unzip -p "$zip" "$folder/README.md" | cmp -s - "$top/README.md" || fail "README.md differs"
unzip -p "$zip" "$folder/LICENSE.txt" | cmp -s - "$top/LICENSE.txt" || fail "LICENSE.txt differs"
unzip -p "$zip" "$folder/libusb/README.txt" | cmp -s - "$top/packaging/windows/libusb-README.txt" ||
  fail "libusb/README.txt differs"

# libusb's source package is whole: it unpacks, with the licence that the zip carries.
unzip -q "$zip" "$folder/libusb/*" || fail "unzip libusb/"
dsc=$(find "$folder/libusb" -name 'libusb-1.0_*.dsc')
[ -n "$dsc" ] || fail "no libusb-1.0_*.dsc in libusb/"
if [ -n "$dsc" ]; then
  dpkg-source -x "$dsc" libusb-source >/dev/null 2>&1 || fail "dpkg-source -x $dsc"
  cmp -s libusb-source/COPYING "$folder/libusb/COPYING.txt" ||
    fail "libusb/COPYING.txt is not the licence of the source package"
fi

# The stripped program still runs: a two-record HEX image into a 16-byte BIX image.
unzip -q "$zip" "$folder/imgpack.exe" || fail "unzip"
printf ':03000000020008F3\r\n:0200080080FE78\r\n:00000001FF\r\n' >fw.hex
"$wine" "$folder/imgpack.exe" -M 0x10 fw.hex >stdout.txt 2>&1 || fail "imgpack.exe: $(cat stdout.txt)"
bytes=$(od -An -v -tx1 fw.bix 2>/dev/null | tr -s ' \n' ' ')
[ "$bytes" = " 02 00 08 aa aa aa aa aa 80 fe aa aa aa aa aa aa " ] || fail "fw.bix holds:$bytes"

[ $failed -eq 0 ] && echo "zip $zip: the programs, the README, the licence and libusb's"
exit $failed
