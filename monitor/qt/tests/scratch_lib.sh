# What the Linux program's black-box scripts share before their cases: a scratch folder as the
# working directory, open to other users (the cases run again as nobody), with a private runtime
# folder; the offscreen platform, the C.UTF-8 locale and no WIREMON_DEVICE from the caller; the
# preloaded fake board let in ahead of a sanitizer's runtime; and options_lib.sh's tally.
# Sourced once the script has read its arguments (relative paths are gone after it). At exit the
# processes listed in `pids` are killed and waited for, the script's own `at_exit` runs (if it
# defines one), and the folder is removed.
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
      for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
      ! declare -F at_exit >/dev/null || at_exit
      rm -rf "$work"' EXIT
chmod 755 "$work"
cd "$work" || exit 1
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
unset WIREMON_DEVICE
mkdir -m 700 runtime

source "$(dirname "${BASH_SOURCE[0]}")/../../core/tests/options_lib.sh"
