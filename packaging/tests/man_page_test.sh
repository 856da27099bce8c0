#!/usr/bin/env bash
# A manual page renders without a warning: none from man (what lintian checks) and none of any
# kind from groff (-ww), such as an unknown font.
# Usage: man_page_test.sh PAGE
set -uo pipefail
export LC_ALL=C.UTF-8
warnings=$({ man --warnings -l "$1" >/dev/null; groff -t -man -ww -z "$1"; } 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
