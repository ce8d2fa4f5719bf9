#!/usr/bin/env bash
# End to end: the real program in a real X display (Xvfb). It must open its window at the
# asked size, draw the welcome band across the middle, and leave with status 0 when the
# player presses Escape.
# Usage: welcome_window.sh /path/to/ondrel   (run from the build folder, where the data lives)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
ondrel=$2

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output ---"
    cat "$work/out" || true
    exit 1
}

export HOME="$work/home" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ONDREL_TIME_SCALE=0
# In the sanitizer build, the X11 stack (D-Bus, modules it loads and unloads) leaves a few
# blocks that are not ours; the unit tests check our own code for leaks, memory errors still
# count here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
mkdir -p "$HOME"
"$ondrel" --resx=800 --resy=600 >"$work/out" 2>&1 &
pid=$!

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' | head -n 1) || fail "no window"
read -r w h < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "window is ${w}x${h}, not 800x600"

# The band (height 600/7, centred at y 300) is a light stripe of the default colour set over
# the darker background: its left end is bright at both y 270 and y 330, the background above
# it is not. Poll, since drawing follows the window's mapping.
gray() { convert "$work/shot.png" -colorspace Gray -format "%[fx:int(255*p{$1,$2}.r)]" info:; }
drawn=""
for _ in $(seq 1 50); do
    import -window "$wid" "$work/shot.png" 2>/dev/null || true
    if [ -s "$work/shot.png" ] && [ "$(gray 4 270)" -gt 180 ] && [ "$(gray 4 330)" -gt 180 ] && [ "$(gray 4 150)" -lt 150 ]; then
        drawn=yes
        break
    fi
    sleep 0.2
done
[ -n "$drawn" ] || fail "no welcome band in the middle of the window"

xdotool key --window "$wid" Escape
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "still running after Escape"
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "ended with status $status after Escape"
grep -q "Welcome to Ondrel" "$work/out" || fail "no banner"
echo "PASS: window 800x600, welcome band drawn, Escape ends with status 0"
