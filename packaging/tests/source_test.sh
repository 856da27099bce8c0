#!/usr/bin/env bash
# The Debian source package as a checkout's files make it (dpkg-source -b on a scratch copy of
# what git tracks, in its working state): it builds, and lintian finds no error and no warning.
# Usage: source_test.sh
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The files git tracks; without git (a fresh system's copy of a clone has none), every file but
# the build trees.
tracked() {
  if command -v git >/dev/null && git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z
  else
    (cd "$top" && find . \( -path ./.git -o -path ./build -o -path './obj-*' \) -prune -o -type f \
      -print0)
  fi
}
mkdir korvo-tools
tracked | (cd "$top" && xargs -0 cp --parents -t "$work/korvo-tools") ||
  { echo "FAILED: copying the tracked files"; exit 1; }
dpkg-source --build korvo-tools >dpkg-source.txt 2>&1 ||
  { echo "FAILED: dpkg-source:"; cat dpkg-source.txt; exit 1; }
dscs=(*.dsc)
[ ${#dscs[@]} -eq 1 ] && [ -f "${dscs[0]}" ] || { echo "FAILED: no .dsc: $(ls)"; exit 1; }
lintian --fail-on error,warning "${dscs[0]}" >lintian.txt 2>&1 ||
  { echo "FAILED: lintian:"; grep -v '^running with root privileges' lintian.txt; exit 1; }
echo "source package ${dscs[0]}: lintian clean"
