#!/usr/bin/env bash
# End to end: direct play of every game, fed by the board simulator, in a real X display.
# Usage: direct_play.sh /path/to/ondrel /path/to/board_simulator SHOTS_DIR  (from the build folder)
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 160 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
# The X11 stack leaves blocks that are not ours in the sanitizer build; memory errors still count.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec python3 "$(dirname "$0")/direct_play.py" "$2" "$3" "$4"
