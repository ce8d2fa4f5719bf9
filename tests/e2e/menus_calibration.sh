#!/usr/bin/env bash
# End to end: a first start that calibrates the board, then the menus and a match, in a real X display.
# Usage: menus_calibration.sh /path/to/ondrel /path/to/board_simulator SHOTS_DIR  (from the build folder)
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 130 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
# The X11 stack leaves blocks that are not ours in the sanitizer build; memory errors still count.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec python3 "$(dirname "$0")/menus_calibration.py" "$2" "$3" "$4"
