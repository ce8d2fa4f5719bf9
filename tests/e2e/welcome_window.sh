#!/usr/bin/env bash
# End to end: the real program in a real X display (Xvfb). With a calibrated board it must
# open its window at the asked size, show the game type menu after the welcome, and leave
# with status 0 when the player presses Escape there.
# Usage: welcome_window.sh /path/to/ondrel   (run from the build folder, where the data lives)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    # Its own range of display numbers: two tests starting at once would otherwise both take the
    # first free one and share a display.
    exec xvfb-run -a -n 110 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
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
mkdir -p "$HOME/.ondrel"
printf '[SectionKeys]\ns20: a\n' >"$HOME/.ondrel/ondrel.cfg"
"$ondrel" --resx=800 --resy=600 >"$work/out" 2>&1 &
pid=$!

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' | head -n 1) || fail "no window"
read -r w h < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w, h}')
[ "$w" = 800 ] && [ "$h" = 600 ] || fail "window is ${w}x${h}, not 800x600"

# The game type menu: four rows of S = 600/15 = 40 pixels, the first at y 150, their labels
# light panels of the default colour set from x 93 to 747 over the darker background.
# Poll, since drawing follows the window's mapping.
gray() { convert "$work/shot.png" -colorspace Gray -format "%[fx:int(255*p{$1,$2}.r)]" info:; }
drawn=""
for _ in $(seq 1 50); do
    import -window "$wid" "$work/shot.png" 2>/dev/null || true
    if [ -s "$work/shot.png" ] && [ "$(gray 740 153)" -gt 180 ] && [ "$(gray 740 222)" -gt 180 ] && [ "$(gray 740 140)" -lt 150 ] && [ "$(gray 760 153)" -lt 150 ]; then
        drawn=yes
        break
    fi
    sleep 0.2
done
[ -n "$drawn" ] || fail "no game type menu"

# The program may end and take its window away before the key is released: xdotool then
# fails on the release, which says nothing about the program.
xdotool key --window "$wid" Escape || true
status=0
timeout 20 tail --pid="$pid" -f /dev/null || fail "still running after Escape"
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "ended with status $status after Escape"
grep -q "Welcome to Ondrel" "$work/out" || fail "no banner"
echo "PASS: window 800x600, game type menu drawn, Escape ends with status 0"
