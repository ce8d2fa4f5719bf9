#!/usr/bin/env bash
# End to end: a window hidden and shown again (minimised and restored, another desktop)
# shows its picture again while the program waits, instead of staying black; resized, it
# is drawn at its new size.
# Usage: window_shown_again.sh /path/to/ondrel   (run from the build folder, where the data lives)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 150 -s "-screen 0 1280x1024x24" bash "$0" --inside "$@"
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# A calibrated board: the program goes on to the game type menu and waits there.
mkdir -p "$HOME/.ondrel"
printf '[SectionKeys]\ns20: a\n' >"$HOME/.ondrel/ondrel.cfg"
"$ondrel" --resx=800 --resy=600 >"$work/out" 2>&1 &
pid=$!

wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' | head -n 1) || fail "no window"
# Mean brightness of the window, or of the area given as WxH+X+Y, 0 (black) to 1000.
brightness() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || { echo 0; return; }
    if [ -n "${1:-}" ]; then
        # An area outside the picture would be measured as white: a window not resized yet.
        local w h x y size
        IFS='x+' read -r w h x y <<<"$1"
        size=$(identify -format "%w %h" "$work/shot.png")
        [ "${size% *}" -ge $((x + w)) ] && [ "${size#* }" -ge $((y + h)) ] || { echo 0; return; }
    fi
    convert "$work/shot.png" ${1:+-crop "$1" +repage} -colorspace Gray -format "%[fx:int(1000*mean)]" info:
}
# Polls TRIES times until the brightness (of AREA, or the whole window) reaches AT_LEAST;
# the screen is drawn a moment after the window changes. Prints the last reading.
brightness_reaching() {
    local at_least=$1 tries=$2 area=${3:-} seen=0
    for _ in $(seq 1 "$tries"); do
        seen=$(brightness "$area")
        [ "$seen" -ge "$at_least" ] && break
        sleep 0.2
    done
    echo "$seen"
}
shown=$(brightness_reaching 101 50)
[ "$shown" -gt 100 ] || fail "the window never showed its picture (brightness $shown/1000)"

xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
again=$(brightness_reaching $((shown * 9 / 10)) 25)
[ "$again" -ge $((shown * 9 / 10)) ] || fail "black after being shown again: brightness $again/1000, before $shown/1000"

# Resized by the window's edge: SDL replaces the window surface, and the menu is drawn again
# at the new size, out to the new corner (not only the old 800x600 part). The screen is
# large enough for the whole window: a picture of it stops at the screen's edge.
xdotool windowsize --sync "$wid" 1000 700
resized=$(brightness_reaching 101 25 150x80+840+610)
[ "$resized" -gt 100 ] || fail "the new corner stays black after a resize: brightness $resized/1000"

# The program may end and take its window away before the key is released: xdotool then
# fails on the release, which says nothing about the program.
xdotool key --window "$wid" Escape || true
timeout 20 tail --pid="$pid" -f /dev/null || fail "still running after Escape"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "ended with status $status after Escape"
echo "PASS: brightness $shown/1000 before hiding, $again/1000 after showing again, $resized/1000 in the corner a resize added"
