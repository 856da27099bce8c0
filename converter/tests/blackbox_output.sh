#!/usr/bin/env bash
# Black-box tests of the files imgpack writes: they change only on success; standard output as the
# output, devices and FIFOs, the file size limit, signals, long names, owners and permission bits,
# links, read-only files and folders, sticky and immutable folders, too many open files, a close
# that fails.
# Usage: blackbox_output.sh IMGPACK
# Run as root, it runs the cases that depend on permissions again as nobody (setpriv). A Windows
# build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine), with the Windows cases in
# place of the POSIX ones: device names, file attributes, folders that refuse new files.
set -uo pipefail

script=$(realpath "$0")
source "$(dirname "$script")/blackbox_lib.sh"

# --- Cases that depend on permissions; run by the account that runs the tests and, for root,
# again by nobody, for whom folder and file permissions hold.
permission_cases() {
  summary 65536 0
  # The file written in place is longer than the new content, which must not keep its tail.
  mkdir ro && head -c 70000 /dev/zero > ro/open.bix && printf old > ro/closed.bix &&
    chmod 666 ro/open.bix &&
    chmod 444 ro/closed.bix && chmod 555 ro
  if [ -w ro ]; then
    echo "skipped: the read-only folder cases (this account writes into any folder)"
  else
    local inode; inode=$(stat -c %i ro/open.bix)
    run -I -F 0xBA -O ro/open.bix fw.hex
    check "read-only folder: failed run leaves the file" cmp -s ro/open.bix <(head -c 70000 /dev/zero)
    run -O ro/open.bix fw.hex
    expect "read-only folder: writable file updated in place" 0 "$banner$S" ""
    check "read-only folder: the new content alone" cmp -s ro/open.bix want.bix
    check "read-only folder: same file" [ "$(stat -c %i ro/open.bix)" = "$inode" ]
    run -O ro/closed.bix fw.hex
    expect "read-only folder: read-only file" 2 "$banner" "$(cannot_create ro/closed.bix 'Permission denied')"$'\n'
    check "read-only folder: read-only file unchanged" [ "$(cat ro/closed.bix)" = old ]
    run -O ro/new.bix fw.hex
    expect "read-only folder: new file" 2 "$banner" "$(cannot_create ro/new.bix 'Permission denied')"$'\n'
    check "read-only folder: no new file" [ ! -e ro/new.bix ]
  fi

  printf old > closed.bix && chmod 444 closed.bix
  if [ -w closed.bix ]; then
    echo "skipped: the read-only file case (this account writes any file)"
  else
    run -O closed.bix fw.hex
    expect "read-only file" 2 "$banner" "$(cannot_create closed.bix 'Permission denied')"$'\n'
    check "read-only file unchanged" [ "$(cat closed.bix)" = old ]
  fi

  # Set-ID bits of a file whose owner and group stay; an unprivileged write clears them.
  printf old > setid.bix && chmod 6755 setid.bix
  run -O setid.bix fw.hex
  expect "own set-ID file replaced" 0 "$banner$S" ""
  check "own set-ID file keeps its bits" [ "$(stat -c %a setid.bix)" = 6755 ]

  # Prepared by root: a file of root's that anyone may write, with both set-ID bits.
  if [ -e foreign.bix ]; then
    run -O foreign.bix fw.hex
    expect "foreign file replaced" 0 "$banner$S" ""
    check "foreign file: owner and group could not be kept, set-ID bits dropped" \
      [ "$(stat -c '%u %g %a' foreign.bix)" = "$(id -u) $(id -g) 777" ]
  fi
  # Prepared by root: a sticky folder that anyone may write, holding files of root's; the one that
  # anyone may write is written in place, as only its owner could replace it.
  if [ -e sticky/open.bix ]; then
    local before; before=$(stat -c '%i %U' sticky/open.bix)
    run -O sticky/open.bix fw.hex
    expect "sticky folder: another user's file" 0 "$banner$S" ""
    check "sticky folder: the new content alone" cmp -s sticky/open.bix want.bix
    check "sticky folder: same file, same owner" [ "$(stat -c '%i %U' sticky/open.bix)" = "$before" ]
    run -O sticky/closed.bix fw.hex
    expect "sticky folder: another user's read-only file" 2 "$banner" \
      "$(cannot_create sticky/closed.bix 'Permission denied')"$'\n'
    check "sticky folder: read-only file unchanged" [ "$(cat sticky/closed.bix)" = old ]
    printf old > sticky/own.bix
    before=$(stat -c %i sticky/own.bix)
    run -O sticky/own.bix fw.hex
    expect "sticky folder: own file" 0 "$banner$S" ""
    check "sticky folder: own file replaced" [ "$(stat -c %i sticky/own.bix)" != "$before" ]
  fi
  # Prepared by root: a sticky folder of this account's, holding a file of root's that anyone may
  # write; the folder's owner may replace it.
  if [ -e owned_sticky/open.bix ]; then
    local before; before=$(stat -c %i owned_sticky/open.bix)
    run -O owned_sticky/open.bix fw.hex
    expect "own sticky folder: another user's file" 0 "$banner$S" ""
    check "own sticky folder: another user's file replaced" \
      [ "$(stat -c %i owned_sticky/open.bix)" != "$before" ]
    check "own sticky folder: the new content alone" cmp -s owned_sticky/open.bix want.bix
  fi
  check "permission cases: no temporary file left" no_temporary_left
}

if [ "${2:-}" = --unprivileged ]; then
  cd "$3" || exit 1
  permission_cases
  echo "as $(id -un):"
  finish
  exit
fi

work=$(mktemp -d)
trap 'chattr -i "$work/sealed" 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
fixtures

# --- Output files change only on success
mkdir sub
for kind in "" -I -A; do
  run $kind -O nodir/x.out fw.hex
  expect "no directory $kind" 2 "$banner" "$(cannot_create nodir/x.out 'No such file or directory')"$'\n'
done
run -O "" fw.hex
expect "empty output name" 2 "$banner" "$(cannot_create '' 'No such file or directory')"$'\n'
run -O sub fw.hex
expect "directory as output" 2 "$banner" "$(cannot_create sub 'Is a directory')"$'\n'
cp fw.hex same.hex
run -BIB -O same.hex same.hex
summary 65536 0
expect "output replaces source" 0 "$banner$S" ""
check "output replaces source: size" [ "$(wc -c < same.hex)" -eq 65536 ]

if $windows; then
  # --- A device name is no file
  summary 65536 0
  run -O NUL fw.hex;        expect "NUL" 0 "$banner$S" ""
  check "NUL: no file" [ ! -e NUL ]

  # --- A replaced file keeps its attributes; links are followed; in place where no file can be
  # made. Attributes are set and read by Wine's attrib (letters A, S, H, R before the path).
  attributes() { ${IMGPACK_EMULATOR:-} attrib "$1" | cut -c1-12 | tr -d ' \r'; }
  set_attribute() { ${IMGPACK_EMULATOR:-} attrib "$1" "$2" >/dev/null; }
  summary 12 4
  for kind in plain hidden system both; do
    printf old > "$kind.iic"
    case $kind in
      hidden) set_attribute +h "$kind.iic" ;;
      system) set_attribute +s "$kind.iic" ;;
      both) set_attribute +s "$kind.iic" && set_attribute +h "$kind.iic" ;;
    esac
    before=$(attributes "$kind.iic")
    run -I -O "$kind.iic" fw.hex
    expect "$kind file replaced" 0 "$banner$S" ""
    check "$kind file replaced: bytes" cmp -s "$kind.iic" want.iic
    check "$kind file keeps its attributes ($before, now $(attributes "$kind.iic"))" \
      [ "$(attributes "$kind.iic")" = "$before" ]
  done
  check "attrib set both attributes" [ "$before" = ASH ]

  mkdir linked && printf old > linked/target.iic && set_attribute +h linked/target.iic
  ln -s linked/target.iic link.iic
  run -I -O link.iic fw.hex
  expect "link to a hidden file" 0 "$banner$S" ""
  check "link to a hidden file: still a link" [ -L link.iic ]
  check "link to a hidden file: the file written" cmp -s linked/target.iic want.iic
  check "link to a hidden file: still hidden" [ "$(attributes linked/target.iic)" = AH ]

  # A folder in which no file can be made: read-only for an ordinary account, immutable for root.
  mkdir sealed && head -c 70000 /dev/zero > sealed/open.iic && set_attribute +h sealed/open.iic
  if [ "$(id -u)" = 0 ]; then chattr +i sealed 2>/dev/null; else chmod 555 sealed; fi
  if touch sealed/probe 2>/dev/null; then
    rm -f sealed/probe
    echo "skipped: the sealed folder cases (no folder here refuses new files)"
  else
    inode=$(stat -c %i sealed/open.iic)
    run -I -F 0xBA -O sealed/open.iic fw.hex
    check "sealed folder: failed run leaves the file" cmp -s sealed/open.iic <(head -c 70000 /dev/zero)
    run -I -O sealed/open.iic fw.hex
    expect "sealed folder: file written in place" 0 "$banner$S" ""
    check "sealed folder: the new content alone" cmp -s sealed/open.iic want.iic
    check "sealed folder: same file" [ "$(stat -c %i sealed/open.iic)" = "$inode" ]
    check "sealed folder: still hidden" [ "$(attributes sealed/open.iic)" = AH ]
    run -I -O sealed/new.iic fw.hex
    expect "sealed folder: new file" 2 "$banner" "$(cannot_create sealed/new.iic 'Permission denied')"$'\n'
    check "sealed folder: no new file" [ ! -e sealed/new.iic ]
  fi
  chattr -i sealed 2>/dev/null

  check "no temporary file left" no_temporary_left
  finish
  exit
fi

run -O /dev/full fw.hex
expect "/dev/full" 2 "$banner" "$(cannot_write /dev/full 'No space left on device')"$'\n'

# --- Standard output as the output: the image alone on it, the messages on standard error
"${imgpack[@]}" -I fw.hex >/dev/null
summary 12 4
for name in /dev/stdout /dev/fd/1 /proc/self/fd/1; do
  "${imgpack[@]}" -O "$name" -I fw.hex >redirected.iic 2>stderr.txt
  check "$name redirected: exit code" [ $? = 0 ]
  check "$name redirected: the image alone" cmp -s redirected.iic want.iic
  check "$name redirected: messages on standard error" [ "$(cat stderr.txt)" = "${banner}${S%$'\n'}" ]
done
printf previous > appended.iic
"${imgpack[@]}" -O /dev/stdout -I fw.hex >>appended.iic 2>/dev/null
check "/dev/stdout appended" cmp -s appended.iic <(printf previous; cat want.iic)
"${imgpack[@]}" -O /dev/stdout -I fw.hex 2>stderr.txt | cat > piped.iic
check "/dev/stdout through a pipe" cmp -s piped.iic want.iic
check "/dev/stdout through a pipe: messages" [ "$(cat stderr.txt)" = "${banner}${S%$'\n'}" ]

"${imgpack[@]}" -O /dev/stdout fw.hex >/dev/full 2>stderr.txt
rc=$?
check "/dev/stdout on a full device" [ "$rc" = 2 ]
check "/dev/stdout on a full device: message" \
  [ "$(cat stderr.txt)" = "${banner}$(cannot_write /dev/stdout 'No space left on device')" ]
"${imgpack[@]}" fw.hex >/dev/full 2>stderr.txt
rc=$?
check "standard output unwritable" [ "$rc" = 2 ]
check "standard output unwritable: message" [ "$(cat stderr.txt)" = "Error: Unable to write standard output." ]

# --- Device or not by the file type, never by the path
mkfifo out.fifo
timeout 10 cat out.fifo > from_fifo.iic &
reader=$!
run -I -O out.fifo fw.hex
wait "$reader"
check "FIFO written directly" cmp -s from_fifo.iic want.iic
check "FIFO stays a FIFO" [ -p out.fifo ]
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=/dev/shm/imgpack-test-$$.iic
  summary 12 4
  run -I -O "$shm" fw.hex
  expect "/dev/shm file" 0 "$banner$S" ""
  check "/dev/shm file: bytes" cmp -s "$shm" want.iic
  # A sticky folder of root's: this account's own file in it is replaced, also when not root.
  inode=$(stat -c %i "$shm")
  run -I -O "$shm" fw.hex
  check "/dev/shm file: replaced" [ "$(stat -c %i "$shm")" != "$inode" ]
  run -I -F 0xBA -O "$shm" fw.hex
  check "/dev/shm file: failed run leaves it" cmp -s "$shm" want.iic
  rm -f "$shm"
fi

# --- The file size limit ends the run with an error, not a signal; the files stay as they were
printf previous > limited.bix
chmod 640 limited.bix
( ulimit -f 16; "${imgpack[@]}" -O limited.bix fw.hex >/dev/null 2>stderr.txt; echo $? > rc.txt )
check "file size limit: exit code" [ "$(cat rc.txt)" = 2 ]
check "file size limit: message" \
  [ "$(cat stderr.txt)" = "$(cannot_write limited.bix 'File too large')" ]
check "file size limit: old content" [ "$(cat limited.bix)" = previous ]
cp fw.hex limited.hex
( ulimit -f 16; "${imgpack[@]}" -O limited.hex limited.hex >/dev/null 2>&1 )
check "file size limit: source not written over" cmp -s limited.hex fw.hex
check "file size limit: no temporary file left" no_temporary_left
# A replaced file keeps its permission bits.
run -O limited.bix fw.hex
check "permission bits kept: $(stat -c %a limited.bix)" [ "$(stat -c %a limited.bix)" = 640 ]

# --- Signals while the temporary file exists remove it and end the run by the same signal.
# A TZ naming a FIFO holds an A51 run in its clock reading, after the output was created.
mkfifo tz.fifo
for sig in INT TERM HUP; do
  printf old > signalled.a51
  env --default-signal=INT,TERM,HUP TZ=":$work/tz.fifo" \
    "${imgpack[@]}" -A -O signalled.a51 fw.hex >/dev/null 2>&1 &
  pid=$!
  for ((i = 0; i < 100; i++)); do
    [ -n "$(find . -name '.imgpack-*')" ] && break
    sleep 0.1
  done
  check "SIG$sig: a temporary file while the run waits" [ -n "$(find . -name '.imgpack-*')" ]
  kill -s "$sig" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  check "SIG$sig: ended by the signal (status $status)" [ "$status" = $((128 + $(kill -l "$sig"))) ]
  check "SIG$sig: no temporary file left" no_temporary_left
  check "SIG$sig: old output kept" [ "$(cat signalled.a51)" = old ]
done
# A signal that the run was started with ignored (nohup) stays ignored.
env --ignore-signal=HUP TZ=":$work/tz.fifo" "${imgpack[@]}" -A -O ignored.a51 fw.hex >/dev/null 2>&1 &
pid=$!
for ((i = 0; i < 100; i++)); do
  [ -n "$(find . -name '.imgpack-*')" ] && break
  sleep 0.1
done
kill -s HUP "$pid"
sleep 0.2
: <> tz.fifo  # a writer that never waits for a reader lets the clock reading go on
wait "$pid"
check "ignored SIGHUP: the run finishes" [ $? = 0 ]
check "ignored SIGHUP: output written" grep -q "public" ignored.a51

# --- Long names: every name that cp can write
summary 12 4
long=$(printf 'n%.0s' {1..251})
cp fw.hex "$long.hex"
run -I "$long.hex"
expect "255-byte source name" 0 "$banner$S" ""
check "255-byte output name" cmp -s "$long.iic" want.iic
deep=$(printf "$(printf 'd%.0s' {1..250})/%.0s" {1..16})
mkdir -p "$deep"
near_max=$deep$(printf 'f%.0s' {1..74})
check "a path of 4090 bytes (cp takes it)" cp want.iic "$near_max"
run -I -O "$near_max" fw.hex
expect "a path of 4090 bytes" 0 "$banner$S" ""
check "a path of 4090 bytes: bytes" cmp -s "$near_max" want.iic

# --- Symbolic links, also dangling ones, lead to the file they name
summary 12 4
mkdir out
ln -s sub/dangling.iic dangling.iic
ln -s dangling.iic chain.iic
ln -s ../out/relative.iic sub/relative.iic
ln -s loop.iic loop.iic
for link in dangling.iic:sub/dangling.iic chain.iic:sub/dangling.iic sub/relative.iic:out/relative.iic; do
  rm -f "${link#*:}"
  run -I -O "${link%%:*}" fw.hex
  expect "link ${link%%:*}" 0 "$banner$S" ""
  check "link ${link%%:*} creates ${link#*:}" cmp -s "${link#*:}" want.iic
  check "link ${link%%:*} stays a link" [ -L "${link%%:*}" ]
done
printf old > out/target.iic
ln -s out/target.iic existing.iic
run -I -O existing.iic fw.hex
expect "link existing.iic" 0 "$banner$S" ""
check "link existing.iic writes out/target.iic" cmp -s out/target.iic want.iic
check "link existing.iic stays a link" [ -L existing.iic ]
run -I -O loop.iic fw.hex
expect "link loop" 2 "$banner" "$(cannot_create loop.iic 'Too many levels of symbolic links')"$'\n'

# --- A replaced file is a new file: hard links keep the old content
printf old > linked.bix && ln linked.bix hard.bix
run -O linked.bix fw.hex
check "hard link keeps the old content" [ "$(cat hard.bix)" = old ]

# --- Owner and group, kept by root; set-ID bits with them
if [ "$(id -u)" = 0 ]; then
  summary 65536 0
  printf old > owned.bix && chown nobody:nogroup owned.bix && chmod 6755 owned.bix
  run -O owned.bix fw.hex
  expect "file of another user" 0 "$banner$S" ""
  check "owner, group and set-ID bits kept" [ "$(stat -c '%U %G %a' owned.bix)" = "nobody nogroup 6755" ]

  # Root replaces a file in a sticky folder whoever owns the two.
  mkdir theirs && printf old > theirs/file.bix && chmod 666 theirs/file.bix &&
    chown nobody:nogroup theirs theirs/file.bix && chmod 1777 theirs
  inode=$(stat -c %i theirs/file.bix)
  run -O theirs/file.bix fw.hex
  expect "another user's sticky folder" 0 "$banner$S" ""
  check "another user's sticky folder: another user's file replaced" \
    [ "$(stat -c %i theirs/file.bix)" != "$inode" ]
  check "another user's sticky folder: owner kept" [ "$(stat -c %U theirs/file.bix)" = nobody ]

  # An immutable folder refuses new files even to root (EPERM): its writable file is written in
  # place, as in a read-only folder.
  mkdir sealed && head -c 70000 /dev/zero > sealed/open.bix
  if ! chattr +i sealed 2>/dev/null; then
    echo "skipped: the immutable folder case (chattr +i refused: no CAP_LINUX_IMMUTABLE here)"
  else
    inode=$(stat -c %i sealed/open.bix)
    run -O sealed/open.bix fw.hex
    expect "immutable folder: file written in place" 0 "$banner$S" ""
    check "immutable folder: the new content alone" cmp -s sealed/open.bix want.bix
    check "immutable folder: same file" [ "$(stat -c %i sealed/open.bix)" = "$inode" ]
    chattr -i sealed
  fi
fi

# --- A temporary file that cannot be made for another reason than permissions (too many open
# files here) fails the run, the file unchanged: no fallback to writing in place. Replacing a file
# holds one descriptor more than writing a new one, so the lowest limit that lets a new file be
# written leaves none for the temporary file; unless reading the source needs as many as writing
# (a sanitizer's checks of a class's type open a pipe), as a device output shows.
with_fd_limit() { # LIMIT ARGS...
  bash -c 'ulimit -n "$1" && shift && exec "$@"' limit "$1" "${imgpack[@]}" "${@:2}" \
    >stdout.txt 2>stderr.txt
  rc=$?
}
lowest_fd_limit() { # OUTPUT: the lowest limit under which a run writes OUTPUT (64 at most)
  for ((limit = 4; limit <= 64; limit++)); do
    rm -f limited_fds.bix
    with_fd_limit "$limit" -O "$1" fw.hex
    [ "$rc" = 0 ] && break
  done
  echo "$limit"
}
device_limit=$(lowest_fd_limit /dev/null)
new_limit=$(lowest_fd_limit limited_fds.bix)
if [ "$new_limit" -le "$device_limit" ]; then
  echo "skipped: too many open files (reading the source takes as many descriptors as writing)"
else
  printf old > crowded.bix
  with_fd_limit "$new_limit" -O crowded.bix fw.hex
  check "too many open files: exit code $rc" [ "$rc" = 2 ]
  check "too many open files: message" \
    [ "$(cat stderr.txt)" = "$(cannot_create crowded.bix 'Too many open files')" ]
  check "too many open files: file unchanged" [ "$(cat crowded.bix)" = old ]
fi

# --- A close that reports a deferred write error (as on a network file system) fails the run,
# the old content kept: the error is injected into the close of the temporary file. (The leak
# checker of a sanitizer build cannot run under strace.)
traced=(env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq)
printf old > deferred.bix
if ! "${traced[@]}" -o closes.txt -e trace=openat,close "${imgpack[@]}" -O deferred.bix fw.hex \
     >/dev/null 2>&1; then
  fail "strace runs imgpack (package strace)"
else
  # The temporary file's descriptor, and which close call is its first after it was made.
  fd=$(sed -n 's/^openat(.*"\.imgpack-[^"]*", .*O_CREAT.*) = \([0-9]*\)$/\1/p' closes.txt | head -n 1)
  nth=$(awk -v fd="$fd" '/^close\(/ { n++ } /^openat\(.*"\.imgpack-/ { made = 1 }
                         made && $0 ~ "^close\\(" fd "\\)" { print n; exit }' closes.txt)
  check "the temporary file's close found (descriptor ${fd:-?}, close ${nth:-?})" [ -n "$nth" ]
  printf old > deferred.bix
  "${traced[@]}" -o /dev/null -e trace=close -e inject=close:error=EIO:when="${nth:-1}" \
    "${imgpack[@]}" -O deferred.bix fw.hex >stdout.txt 2>stderr.txt
  rc=$?
  check "deferred write error: exit code $rc" [ "$rc" = 2 ]
  check "deferred write error: message" \
    [ "$(cat stderr.txt)" = "$(cannot_write deferred.bix 'Input/output error')" ]
  check "deferred write error: old content kept" [ "$(cat deferred.bix)" = old ]
fi

check "no temporary file left" no_temporary_left

mkdir own && (cd own && fixtures && permission_cases)
if [ "$(id -u)" = 0 ]; then
  shared=$work/unprivileged
  mkdir -p "$shared/cases"
  cp "${imgpack[-1]}" "$shared/imgpack"
  cp "$script" "$shared/blackbox_output.sh"
  cp "$(dirname "$script")/blackbox_lib.sh" "$shared/"
  (cd "$shared/cases" && fixtures && printf old > foreign.bix && chmod 6777 foreign.bix &&
     mkdir sticky && head -c 70000 /dev/zero > sticky/open.bix && printf old > sticky/closed.bix &&
     chmod 666 sticky/open.bix && chmod 644 sticky/closed.bix && chmod 1777 sticky &&
     mkdir owned_sticky && printf old > owned_sticky/open.bix && chmod 666 owned_sticky/open.bix &&
     chown nobody:nogroup owned_sticky && chmod 1777 owned_sticky)
  chmod 755 "$work" "$shared" && chmod 777 "$shared/cases"
  if setpriv --reuid=nobody --regid=nogroup --clear-groups \
       bash "$shared/blackbox_output.sh" "$shared/imgpack" --unprivileged "$shared/cases"; then
    pass
  else
    fail "cases run as nobody"
  fi

  # A writer that is a member of the replaced file's group (a supplementary one) keeps the group,
  # and with it the set-group-ID bit; the owner it can't keep.
  summary 65536 0
  mkdir "$shared/group" && chmod 777 "$shared/group"
  printf old > "$shared/group/fw.bix" && chown root:users "$shared/group/fw.bix" &&
    chmod 2664 "$shared/group/fw.bix"
  setpriv --reuid=nobody --regid=nogroup --groups=users \
    "$shared/imgpack" -O "$shared/group/fw.bix" fw.hex >stdout.txt 2>stderr.txt
  check "supplementary group: exit code" [ $? = 0 ]
  check "supplementary group: group and set-group-ID bit kept" \
    [ "$(stat -c '%U %G %a' "$shared/group/fw.bix")" = "nobody users 2664" ]
  check "supplementary group: bytes" cmp -s "$shared/group/fw.bix" want.bix

  # An output straight in the root folder.
  root_output=/imgpack-test-$$.bix
  trap 'rm -f "$root_output"; chmod -R u+w "$work"; rm -rf "$work"' EXIT
  run -O "$root_output" fw.hex
  expect "output in the root folder" 0 "$banner$S" ""
  check "output in the root folder: bytes" cmp -s "$root_output" want.bix
  rm -f "$root_output"
fi

finish
