#!/usr/bin/env bash
# End to end: Ondrel as installed. `cmake --install` into a temporary prefix; the install
# holds the programs, the desktop entries with their icon, the man page, the board's udev
# rule and a unit for each server it holds. The installed ondrel, started from an unrelated
# folder, must take its pictures, fonts, sounds and translations from the prefix: it says so
# at DEBUG and warns about none of them, a sound reaches the audio output, and its first
# menu is drawn pixel for pixel like that of the program started from the build folder.
# Usage: installed_program.sh CMAKE BUILD_DIR
set -euo pipefail

if [ "${1:-}" != "--inside" ]; then
    exec xvfb-run -a -n 120 -s "-screen 0 1024x768x24" bash "$0" --inside "$@"
fi
cmake=$2
build=$(cd "$3" && pwd)

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    for f in "$work"/*.out; do
        [ -f "$f" ] && { echo "--- $(basename "$f") ---"; cat "$f"; }
    done
    exit 1
}

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.out" 2>&1 || fail "cmake --install failed"

# ---------------------------------------------------------------- what the install holds
for f in bin/ondrel bin/ondrel-board-simulator; do
    [ -x "$prefix/$f" ] || fail "no program $f"
done
for f in share/applications/ondrel.desktop share/ondrel/kiosk/ondrel-kiosk.desktop \
    share/icons/hicolor/scalable/apps/ondrel.svg share/icons/hicolor/48x48/apps/ondrel.png \
    share/icons/hicolor/256x256/apps/ondrel.png share/man/man1/ondrel.1 \
    lib/udev/rules.d/60-ondrel-dartboard.rules; do
    [ -s "$prefix/$f" ] || fail "no file $f"
done
"$prefix/bin/ondrel-board-simulator" --help >"$work/simulator.out" 2>&1 || fail "the installed simulator does not run"
MANPATH=$prefix/share/man man -w ondrel >/dev/null 2>&1 || fail "man does not find the installed page"
# Every desktop entry starts a program of the install, with the installed icon.
for entry in "$prefix/share/applications/ondrel.desktop" "$prefix/share/ondrel/kiosk/ondrel-kiosk.desktop"; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$program" ] || fail "$(basename "$entry") starts '$program', which is not installed"
    [ "$(sed -n 's/^Icon=//p' "$entry")" = ondrel ] || fail "$(basename "$entry") names another icon"
done
grep -q -- '--fullscreen' "$prefix/share/ondrel/kiosk/ondrel-kiosk.desktop" || fail "the kiosk entry is not full screen"
# One unit per installed server, starting that very program as its own user with its own state.
for server in ondrel-gameserver ondrel-masterserver ondrel-stats; do
    unit=$prefix/lib/systemd/system/$server.service
    if [ ! -x "$prefix/bin/$server" ]; then
        [ ! -e "$unit" ] || fail "a unit for $server, which is not installed"
        continue
    fi
    [ -f "$unit" ] || fail "no unit for $server"
    [ "$(sed -n 's/^ExecStart=//p' "$unit" | cut -d' ' -f1)" = "$prefix/bin/$server" ] || fail "$server.service starts another program"
    for line in User=ondrel "StateDirectory=$server" Restart=on-failure; do
        grep -qx "$line" "$unit" || fail "$server.service lacks $line"
    done
    [ -f "$prefix/lib/sysusers.d/ondrel.conf" ] || fail "no system user for the servers"
    if command -v systemd-analyze >/dev/null; then
        MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$work/$server-unit.out" 2>&1 ||
            fail "systemd rejects $server.service"
    fi
done

# ---------------------------------------------------------------- the installed program runs
export SDL_VIDEODRIVER=x11 ONDREL_TIME_SCALE=0
# The X11 stack leaves a few blocks that are not ours (see welcome_window.sh).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
args=(--resx=800 --resy=600 --locale=fr_FR --debuglevel=1)

# Starts NAME's program in FOLDER with a calibrated board, waits until its window stays the
# same between two screenshots (the game type menu, after the welcome animation), keeps that
# picture as NAME.png (or waits for it to equal REFERENCE when one is given), then leaves
# with Escape, which must end it with 0.
run_window() {
    local name=$1 folder=$2 program=$3 reference=${4:-}
    mkdir -p "$work/$name-home/.ondrel"
    printf '[SectionKeys]\ns20: a\n' >"$work/$name-home/.ondrel/ondrel.cfg"
    (cd "$folder" && HOME="$work/$name-home" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.audio" \
        exec "$program" "${args[@]}") >"$work/$name.out" 2>&1 &
    pid=$!
    local wid
    wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' | head -n 1) || fail "$name: no window"
    local settled=""
    for _ in $(seq 1 60); do
        import -window "$wid" "$work/$name-now.png" 2>/dev/null || true
        if [ -n "$reference" ]; then
            if [ -s "$work/$name-now.png" ] &&
                [ "$(compare -metric AE "$work/$name-now.png" "$reference" null: 2>&1 || true)" = 0 ]; then
                settled=yes
                break
            fi
        elif [ -s "$work/$name-now.png" ] && [ -s "$work/$name-last.png" ] &&
            [ "$(compare -metric AE "$work/$name-now.png" "$work/$name-last.png" null: 2>&1 || true)" = 0 ]; then
            settled=yes
            break
        fi
        [ -s "$work/$name-now.png" ] && cp "$work/$name-now.png" "$work/$name-last.png"
        sleep 0.25
    done
    [ -n "$settled" ] || fail "$name: the window never showed the expected picture"
    cp "$work/$name-now.png" "$work/$name.png"
    # The program may end and take its window away before the key is released: xdotool then
    # fails on the release, which says nothing about the program.
    xdotool key --window "$wid" Escape || true
    timeout 20 tail --pid="$pid" -f /dev/null || fail "$name: still running after Escape"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "$name: ended with status $status"
}

# The reference: the program in its build folder, where the data has always been found.
run_window build "$build" "$build/ondrel"
# Its game type menu: the first row's label (40 high at y 150, from x 93 to 747) is light with
# darker text, over the background.
gray() { convert "$work/build.png" -colorspace Gray -format "%[fx:int(255*p{$1,$2}.r)]" info:; }
[ "$(gray 740 153)" -gt 180 ] && [ "$(gray 740 140)" -lt 150 ] && [ "$(gray 760 153)" -lt 150 ] ||
    fail "the build folder's program shows no game type menu"
darkest=$(convert "$work/build.png" -crop 600x36+100+152 -colorspace Gray -format "%[fx:int(255*minima.r)]" info:)
[ "$darkest" -lt 100 ] || fail "no text in the game type menu"

# The installed program, started from a folder that has nothing of Ondrel in it.
mkdir -p "$work/elsewhere"
run_window installed "$work/elsewhere" "$prefix/bin/ondrel" "$work/build.png"

out=$work/installed.out
data=$(cd "$prefix/share/ondrel" && pwd)
for folder in images fonts sounds locales; do
    grep -qxF "[DEBUG] Data folder $folder : $data/$folder (install prefix)" "$out" || fail "no DEBUG line for $folder"
done
grep -qF "[DEBUG] Inserting image into cache $data/images/background.png" "$out" || fail "background not read from the prefix"
for warning in "Unable to load image" "Unable to open font" "Unable to load this audio file" \
    "Unable to load audio" "Unable to load icon image" "No translation catalogue" "Unable to open the audio device"; do
    ! grep -qF "$warning" "$out" || fail "the installed program says: $warning"
done
# The welcome sound went out through SDL's disk audio driver (16-bit samples): louder than
# the dither of a silent file, which stays within a few steps of zero.
loudest=$(od -An -v -td2 -w2 "$work/installed.audio" | awk '{v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {print m + 0}')
[ "$loudest" -gt 256 ] || fail "no sound reached the audio output (loudest sample $loudest)"

echo "PASS: installed under $prefix; started elsewhere it reads $data and draws the same game type menu"
