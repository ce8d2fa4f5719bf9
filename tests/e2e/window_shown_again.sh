#!/usr/bin/env bash
# End to end: a window hidden and shown again (minimised and restored, another desktop)
# shows its picture again while the program waits, instead of staying black; resized, it
# is drawn at its new size.
# Usage: window_shown_again.sh /path/to/ondrel   (run from the build folder, where the data lives)
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 150 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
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
# Mean brightness of the window, 0 (black) to 1.
brightness() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || { echo 0; return; }
    convert "$work/shot.png" -colorspace Gray -format "%[fx:int(1000*mean)]" info:
}
# Poll: the screen is drawn after the window is mapped.
shown=0
for _ in $(seq 1 50); do
    shown=$(brightness)
    [ "$shown" -gt 100 ] && break
    sleep 0.2
done
[ "$shown" -gt 100 ] || fail "the window never showed its picture (brightness $shown/1000)"

xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
again=0
for _ in $(seq 1 25); do
    again=$(brightness)
    [ "$again" -ge $((shown * 9 / 10)) ] && break
    sleep 0.2
done
[ "$again" -ge $((shown * 9 / 10)) ] || fail "black after being shown again: brightness $again/1000, before $shown/1000"

# Resized by the window's edge: SDL replaces the window surface, and the menu is drawn again
# at the new size, out to the new corner (not only the old 800x600 part).
xdotool windowsize --sync "$wid" 1000 700
corner() {
    import -window "$wid" "$work/shot.png" 2>/dev/null || { echo 0; return; }
    convert "$work/shot.png" -crop 150x80+840+610 +repage -colorspace Gray -format "%[fx:int(1000*mean)]" info:
}
resized=0
for _ in $(seq 1 25); do
    resized=$(corner)
    [ "$resized" -gt 100 ] && break
    sleep 0.2
done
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
