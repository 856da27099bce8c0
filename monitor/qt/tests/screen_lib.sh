# What the scripts that read the real window off the virtual display share (status_line.sh,
# watch_window.sh): a scratch folder `dir` with a private runtime folder, the xcb platform and the
# C.UTF-8 locale, no WIREMON_DEVICE from the caller, the sanitizer options for the preloaded fake
# board and the system's own leaks, and the window's process `pid`, killed at exit. Sourced.
dir=$(mktemp -d)
mkdir -m 700 "$dir/runtime"
export XDG_RUNTIME_DIR=$dir/runtime QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset WIREMON_DEVICE
# A sanitizer build would refuse the preloaded fake board ahead of its runtime.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "${BASH_SOURCE[0]}")/system_leaks.supp:print_suppressions=0
pid=
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT

# The width of the ink of TEXT as ImageMagick draws it in the window's font (Liberation Sans,
# which stands in for the design font, 11 pixels).
drawn_width() {
  convert -background white -fill black -font Liberation-Sans -pointsize 11 -density 72 \
    label:"$1" -trim -format %w info:
}

# Saves the screen's WIDTHxHEIGHT at X,Y inside the window to FILE; fails while there is no window.
grab() { # X Y WIDTH HEIGHT FILE
  local window left top
  window=$(xwininfo -name One-Wire-Test 2>/dev/null) || return 1
  left=$(echo "$window" | awk '/Absolute upper-left X/ {print $NF}')
  top=$(echo "$window" | awk '/Absolute upper-left Y/ {print $NF}')
  import -window root -crop "$3x$4+$((left + $1))+$((top + $2))" +repage "$5" 2>/dev/null
}

# The width of the ink in the picture FILE, 0 for none or for ink wider than MAX (no text).
ink_width() { # FILE MAX
  convert "$1" -colorspace gray -threshold 60% -format '%@' info: |
    awk -F'[x+]' -v max="$2" '{print ($1 > max ? 0 : $1)}'
}
