#!/usr/bin/env bash
# Black-box tests of imgpack with file names beyond ASCII: as the source, as -O, as the folder of
# the source, in a long path. The outputs land under the right names, with the same bytes on every
# platform (the A51 comment lines carry the names in UTF-8; control characters become "?").
# Usage: blackbox_names.sh IMGPACK
# A Windows build (IMGPACK ends in .exe) runs through $IMGPACK_EMULATOR (Wine) in a German
# locale, built here with localedef: Wine turns the UTF-8 arguments into UTF-16 by the locale's
# character set, and the German code page 1252 holds the umlauts but neither the Cyrillic nor
# the Japanese names.
set -uo pipefail

source "$(dirname "$0")/blackbox_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

sep=/
if $windows; then
  sep='\'
  mkdir locale
  if ! localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1; then
    fail "no German locale: localedef -i de_DE -f UTF-8 failed (package locales)"
    finish
    exit
  fi
  german=(env LOCPATH="$work/locale" LC_ALL=de_DE.UTF-8)
  check "the German locale is in effect" [ "$("${german[@]}" locale charmap 2>/dev/null)" = UTF-8 ]
  imgpack=("${german[@]}" "${imgpack[@]}")
fi

mkdir fixtures
(cd fixtures && fixtures)

# want_a51 OUTPUT SOURCE SYMBOL: the A51 text without its date line.
want_a51() {
  local rule=';;--------------------------------------------------------------------------------------'
  printf '%s\r\n' "$rule" $';; File:\t'"$1" $';; Source:\t'"$2" "$rule" \
    "$3"$'_seg\tsegment\tcode' $'\t\trseg\t'"$3"'_seg' $'public\t\t'"$3" "$3:" \
    $'\t\t; Type = a5H, Start = 1000H, Length = 0003H' $'\t\tdb\t0a5H,010H,000H,000H,003H' \
    $'\t\tdb\t012H,034H,056H' '' \
    $'\t\t; Type = a5H, Start = 2000H, Length = 0001H' $'\t\tdb\t0a5H,020H,000H,000H,001H' \
    $'\t\tdb\t078H' '' $'\t\tdb\t05aH\t\t;End of blocks' $'\t\tend'
}

# same_a51 FILE OUTPUT SOURCE SYMBOL: FILE is the A51 text of these names, its date line aside
same_a51() {
  cmp -s <(sed 4d "$1") <(want_a51 "$2" "$3" "$4") && return
  diff <(want_a51 "$2" "$3" "$4") <(sed 4d "$1") | head -6
  return 1
}

# files_are FILE...: the folder holds exactly these files (and run's stdout.txt and stderr.txt), in
# any order
files_are() {
  local got want
  got=$(find . -type f ! -name stdout.txt ! -name stderr.txt | sed 's|^\./||' | LC_ALL=C sort)
  want=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$got" = "$want" ] && return
  printf 'files are\n%s\nwant\n%s\n' "$got" "$want"
  return 1
}

# In the code page, outside it (Cyrillic, Japanese), beyond the 16-bit range (a surrogate pair
# in UTF-16), and a mix with spaces.
names=(Prüfung Übersicht Прошивка ファーム '🔧werk' 'Entwürfe für Ж')
for name in "${names[@]}"; do
  dir=$work/case-${#name}-$RANDOM
  mkdir "$dir" && cd "$dir" || exit 1
  mkdir "$name"
  cp ../fixtures/fw.hex "$name.hex"
  cp ../fixtures/fw.hex "$name/fw.hex"

  summary 12 4
  run -I "$name.hex"
  expect "source $name" 0 "$banner$S" ""
  check "source $name: output beside it" cmp -s "$name.iic" ../fixtures/want.iic

  summary 65536 0
  run -O "$name.bix" "$name/fw.hex"
  expect "-O $name" 0 "$banner$S" ""
  check "-O $name: bytes" cmp -s "$name.bix" ../fixtures/want.bix

  summary 15 4
  run -A "$name${sep}fw.hex"
  expect "folder $name" 0 "$banner$S" ""
  check "folder $name: A51 text" same_a51 "$name/fw.a51" "$name${sep}fw.a51" "$name${sep}fw.hex" fw

  # The default symbol is the output name made into an identifier: one "_" a byte of UTF-8.
  symbol=$(printf %s "$name" | LC_ALL=C sed 's/[^A-Za-z0-9_]/_/g')
  [[ $symbol == [0-9]* ]] && symbol=_$symbol
  run -A -O "$name.a51" "$name.hex"
  expect "A51 named $name" 0 "$banner$S" ""
  check "A51 named $name: A51 text" same_a51 "$name.a51" "$name.a51" "$name.hex" "$symbol"

  check "names $name" files_are "$name.hex" "$name.iic" "$name.bix" "$name.a51" \
    "$name/fw.hex" "$name/fw.a51"
  cd "$work" || exit 1
done

# A source given by its full path, in a folder whose path is longer than the 260 characters of
# Windows' classic limit, written by the output name derived from it.
deep=$work/deep
for part in Entwürfe Прошивки ファームウェア Übersicht 'Ordner mit Leerzeichen'; do
  deep+=/$part-$(printf 'x%.0s' {1..60})
done
mkdir -p "$deep"
cp fixtures/fw.hex "$deep/Prüfung.hex"
full=$deep/Prüfung.hex
if $windows; then full="Z:${full//\//\\}"; fi
check "a long path (${#full} characters)" [ "${#full}" -gt 300 ]
summary 12 4
run -I "$full"
expect "long path" 0 "$banner$S" ""
check "long path: output beside the source" cmp -s "$deep/Prüfung.iic" fixtures/want.iic

# Names that end in spaces or dots: the derived output name and the A51 label follow the file
# that the system opens and creates (on Windows "fw " is the file fw, and "x.a51." is x.a51;
# elsewhere they are names of their own).
mkdir trailing && cd trailing || exit 1
cp ../fixtures/fw.hex fw
cp ../fixtures/fw.hex 'fw '
summary 65536 0
run 'fw '
expect "source 'fw '" 0 "$banner$S" ""
summary 15 4
run -A -O 'x.a51.' fw
expect "-A -O 'x.a51.'" 0 "$banner$S" ""
if $windows; then
  check "source 'fw ': fw.bix" files_are fw 'fw ' fw.bix x.a51
  check "-O 'x.a51.': labelled x" same_a51 x.a51 x.a51 fw x
else
  check "source 'fw ': 'fw .bix'" files_are fw 'fw ' 'fw .bix' x.a51.
  check "-O 'x.a51.': labelled x_a51" same_a51 x.a51. x.a51. fw x_a51
fi
cd "$work" || exit 1

if $windows; then
  # The whole A51 file is UTF-8, its date line too: in a Greek locale the time names its half of
  # the day in Greek letters.
  if localedef -i el_GR -f UTF-8 "$work/locale/el_GR.UTF-8" >/dev/null 2>&1; then
    (cd fixtures && env LOCPATH="$work/locale" LC_ALL=el_GR.UTF-8 \
      ${IMGPACK_EMULATOR:-} "$(realpath "$1")" -A -O greek.a51 fw.hex >/dev/null 2>&1)
    check "Greek locale: the A51 file is UTF-8 ($(sed -n 4p fixtures/greek.a51))" \
      iconv -f UTF-8 -t UTF-8 -o /dev/null fixtures/greek.a51
  else
    fail "no Greek locale: localedef -i el_GR -f UTF-8 failed (package locales)"
  fi
fi

if ! $windows; then
  # Control characters in names: "?" in the A51 comment lines, every line ends in CR LF.
  cp fixtures/fw.hex $'fw\nmov a,#1.hex'
  summary 15 4
  run -A -O $'name\tand\rline.a51' $'fw\nmov a,#1.hex'
  expect "control characters in names" 0 "$banner$S" ""
  a51=$'name\tand\rline.a51'
  check "control characters: File line" grep -qx $';; File:\tname?and?line.a51\r' "$a51"
  check "control characters: Source line" grep -qx $';; Source:\tfw?mov a,#1.hex\r' "$a51"
  check "control characters: CR LF only" [ "$(grep -c '' "$a51")" = "$(grep -c $'\r$' "$a51")" ]
  check "control characters: 19 lines" [ "$(grep -c '' "$a51")" = 19 ]
fi

check "no temporary file left" no_temporary_left
finish
