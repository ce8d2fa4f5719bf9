#!/usr/bin/env bash
# End to end: Ctrl-C (SIGINT) and SIGTERM end the real program promptly wherever it waits,
# through its one exit path: the line "Ondrel stops on SIG..." is logged after everything
# was shut down, and the status is 128 + the signal. Cases: the game type menu's wait for
# a key, and a long pause (the welcome animation with pauses stretched a hundredfold).
# Usage: signals.sh /path/to/ondrel   (run from the build folder, where the data lives)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 140 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
ondrel=$2

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output ---"
    cat "$work/out" || true
    exit 1
}

export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The program's visible window, polled: a window can go away while xdotool looks at it.
find_window() {
    wid=""
    for _ in $(seq 1 60); do
        wid=$(xdotool search --onlyvisible --name '^Ondrel v\.' 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && return 0
        sleep 0.5
    done
    return 1
}

# start NAME TIME_SCALE: the program in its own HOME, its window found.
start() {
    export HOME="$work/$1" ONDREL_TIME_SCALE=$2
    # A calibrated board: no calibration wizard, the menus come next.
    mkdir -p "$HOME/.ondrel"
    printf '[SectionKeys]\ns20: a\n' >"$HOME/.ondrel/ondrel.cfg"
    "$ondrel" --resx=800 --resy=600 >"$work/out" 2>&1 &
    pid=$!
    find_window || fail "$1: no window"
}

# The game type menu is drawn (its first label's light panel over the darker background at
# 800x600): the program waits for a key.
wait_for_menu() {
    local lit dark
    for _ in $(seq 1 50); do
        find_window || true
        rm -f "$work/shot.png"
        import -window "$wid" "$work/shot.png" 2>/dev/null || true
        if [ -s "$work/shot.png" ]; then
            lit=$(convert "$work/shot.png" -colorspace Gray -format "%[fx:int(255*p{740,153}.r)]" info: 2>/dev/null || echo 0)
            dark=$(convert "$work/shot.png" -colorspace Gray -format "%[fx:int(255*p{760,153}.r)]" info: 2>/dev/null || echo 255)
            [ "$lit" -gt 180 ] && [ "$dark" -lt 150 ] && return 0
        fi
        sleep 0.2
    done
    fail "$1: no game type menu"
}

# stop NAME SIGNAL: sends it and expects the end within 10 seconds with 128 + its number.
stop() {
    local status=0 expected=$((128 + $(kill -l "$2")))
    kill -s "$2" "$pid"
    timeout 10 tail --pid="$pid" -f /dev/null || fail "$1: still running 10 s after $2"
    wait "$pid" || status=$?
    pid=""
    [ "$status" = "$expected" ] || fail "$1: ended with status $status after $2, not $expected"
    grep -q "^\[WARNING\] Ondrel stops on SIG$2\.$" "$work/out" || fail "$1: not ended through the exit path"
    [ -f "$HOME/.ondrel/scores.db" ] || fail "$1: no score database left"
    echo "PASS: $1"
}

start menu-int 0
wait_for_menu menu-int
stop menu-int INT

start menu-term 0
wait_for_menu menu-term
stop menu-term TERM

start long-pause 100
stop long-pause INT
