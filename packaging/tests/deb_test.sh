#!/usr/bin/env bash
# The Debian package as a user gets it: built from a built tree into a scratch folder (under a
# strict umask, which must not leak into the package), checked by lintian, its file list and
# Depends compared with what they must be, then unpacked with dpkg-deb -x and its programs run.
# Usage: deb_test.sh BUILD_DIR
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failed=0
fail() { failed=1; echo "FAILED: $*"; }

(umask 077 && "$top/scripts/package-deb" "$build" "$work/out") >/dev/null ||
  { echo "FAILED: scripts/package-deb"; exit 1; }
debs=(out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAILED: expected one package, got: ${debs[*]}"; exit 1; }
deb=${debs[0]}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$deb" = "out/korvo-tools_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package $deb, but the project's version is $version"

# No error and no warning; where a rule does not fit, debian/korvo-tools.lintian-overrides says why.
lintian --fail-on error,warning "$deb" >lintian.txt 2>&1 ||
  fail "lintian:"$'\n'"$(grep -v '^running with root privileges' lintian.txt)"

expected_files='./usr/bin/imgpack
./usr/bin/wiremon
./usr/lib/udev/rules.d/70-korvo.rules
./usr/share/applications/wiremon.desktop
./usr/share/doc/korvo-tools/changelog.gz
./usr/share/doc/korvo-tools/copyright
./usr/share/icons/hicolor/32x32/apps/wiremon.png
./usr/share/lintian/overrides/korvo-tools
./usr/share/man/man1/imgpack.1.gz
./usr/share/man/man1/wiremon.1.gz'
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$files" = "$expected_files" ] ||
  fail "files in the package:"$'\n'"$(diff <(echo "$expected_files") <(echo "$files"))"

# Computed from wiremon's libraries; apt pulls these in on a fresh system.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libusb-1.0-0; do
  [[ ", $depends" == *", $library "* ]] || fail "Depends lacks $library: $depends"
done

# The window's fallback font; without it the captions outgrow their places but stay readable.
recommends=$(dpkg-deb --field "$deb" Recommends)
[ "$recommends" = fonts-liberation ] || fail "Recommends: $recommends"

dpkg-deb -x "$deb" root || fail "dpkg-deb -x"

# Debian's build flags, read back with binutils: both programs keep their relocations read-only
# once started (a GNU_RELRO segment), call the C library's fortified functions (__*_chk) and
# protect their stacks. wiremon names both among its dynamic symbols. imgpack is static and
# stripped in the package, so the tree packed tells: its symbols, and, as the C library linked in
# has a stack protector of its own, the compiler's record of every one of imgpack's own units.
for program in imgpack wiremon; do
  readelf --program-headers --wide "root/usr/bin/$program" | grep -q ' GNU_RELRO ' ||
    fail "$program has no read-only relocations (GNU_RELRO)"
done
fortified='^__[a-z]+_chk(@|$)'
symbols=$(readelf --dyn-syms --wide root/usr/bin/wiremon | awk '{ print $8 }')
grep -Eq '^__stack_chk_fail(@|$)' <<<"$symbols" || fail "wiremon has no stack protector"
grep -Eq "$fortified" <<<"$symbols" || fail "wiremon calls no fortified functions"
symbols=$(nm "$build/bin/imgpack" | awk '{ print $3 }')
grep -Eq "$fortified" <<<"$symbols" || fail "imgpack calls no fortified functions"
producers=$(readelf --debug-dump=info "$build/bin/imgpack" | grep 'DW_AT_producer.*GNU C++')
units=$(grep -c . <<<"$producers")
protected=$(grep -c ' -fstack-protector-strong' <<<"$producers")
[ "$units" -gt 0 ] && [ "$protected" -eq "$units" ] ||
  fail "imgpack: $protected of its $units units built with -fstack-protector-strong"

# DEBIAN/md5sums lists every file of the package (by its path without the leading ./) with its
# checksum, as dpkg --verify and debsums read it.
dpkg-deb --ctrl-tarfile "$deb" | tar -x --to-stdout ./md5sums >md5sums 2>/dev/null ||
  fail "no md5sums in the control archive"
[ "$(awk '{ print "./" $2 }' md5sums)" = "$expected_files" ] ||
  fail "md5sums lists:"$'\n'"$(diff <(echo "$expected_files") <(awk '{ print "./" $2 }' md5sums))"
(cd root && md5sum --check --quiet --strict ../md5sums) >md5check.txt 2>&1 ||
  fail "md5sums does not match the files: $(cat md5check.txt)"

# The unpacked imgpack converts a two-record HEX image into a 16-byte BIX image.
printf ':03000000020008F3\r\n:0200080080FE78\r\n:00000001FF\r\n' >fw.hex
root/usr/bin/imgpack -M 0x10 fw.hex >stdout.txt 2>stderr.txt
rc=$?
[ $rc -eq 0 ] || fail "imgpack exit code $rc: $(cat stderr.txt)"
grep -qx 'Conversion completed successfully.' stdout.txt || fail "imgpack said: $(cat stdout.txt)"
bytes=$(od -An -v -tx1 fw.bix 2>/dev/null | tr -s ' \n' ' ')
[ "$bytes" = " 02 00 08 aa aa aa aa aa 80 fe aa aa aa aa aa aa " ] || fail "fw.bix holds:$bytes"

# The unpacked wiremon starts and keeps running with no board until it is stopped.
QT_QPA_PLATFORM=offscreen timeout 3 root/usr/bin/wiremon >wiremon.txt 2>&1
rc=$?
[ $rc -eq 124 ] || fail "wiremon ended with $rc before it was stopped: $(cat wiremon.txt)"

[ $failed -eq 0 ] &&
  echo "package $deb: lintian clean, files, Depends, hardening, imgpack and wiremon as expected"
exit $failed
