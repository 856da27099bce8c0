#!/usr/bin/env bash
# A manual page as configured and rendered: its title line names the release's date and version,
# it names the board's USB IDs as the build has them, and it renders without a warning: none from
# man (what lintian checks) and none of any kind from groff (-ww), such as an unknown font.
# Usage: man_page_test.sh PAGE DATE VERSION VENDOR_ID PRODUCT_ID   (the IDs as four hex digits)
set -uo pipefail
export LC_ALL=C.UTF-8
page=$1 date=$2 version=$3 vendor=$4 product=$5
name=$(basename "$page" .1)
failed=0
title=$(grep -m1 '^\.TH ' "$page")
expected=".TH ${name^^} 1 \"$date\" \"$name $version\" \"User Commands\""
[ "$title" = "$expected" ] || { failed=1; echo "FAILED: title line $title, expected $expected"; }
for id in "0x$vendor" "0x$product"; do
  grep -qF -- "$id" "$page" || { failed=1; echo "FAILED: $page does not name $id"; }
done
# imgpack's page tells what -P makes of the product ID's digits: a decimal number.
if [ "$name" = imgpack ]; then
  decimal=$(printf '0x%04X' "$((10#$product))")
  grep -qxF "is decimal $product ($decimal)." "$page" ||
    { failed=1; echo "FAILED: $page does not read -P $product as $decimal"; }
fi
warnings=$({ man --warnings -l "$page" >/dev/null; groff -t -man -ww -z "$page"; } 2>&1)
[ -z "$warnings" ] || { failed=1; echo "$warnings"; }
exit $failed
