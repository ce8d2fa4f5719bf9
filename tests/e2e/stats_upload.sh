#!/usr/bin/env bash
# End to end: real matches in direct play upload to a real statistics service on loopback.
# Usage: stats_upload.sh /path/to/ondrel /path/to/board_simulator SHOTS_DIR /path/to/ondrel-stats
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 230 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
# The X11 stack leaves blocks that are not ours in the sanitizer build; memory errors still count.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec python3 "$(dirname "$0")/stats_upload.py" "$2" "$3" "$4" "$5"
