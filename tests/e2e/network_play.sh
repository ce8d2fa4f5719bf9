#!/usr/bin/env bash
# End to end: matches played by two and three machines through the game and master servers,
# each machine with its own X display (started by the script), HOME and board simulator.
# Usage: network_play.sh ONDREL SIMULATOR GAMESERVER MASTERSERVER SHOTS_DIR  (from the build folder)
set -euo pipefail
# The X11 stack leaves blocks that are not ours in the sanitizer build; memory errors still count.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
exec python3 "$(dirname "$0")/network_play.py" "$@"
