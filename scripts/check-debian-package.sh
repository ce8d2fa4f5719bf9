#!/usr/bin/env bash
# Manual check of the Debian package, not run by CI (it takes minutes and needs the Debian
# mirror): in a fresh Debian 12 root made by debootstrap, `apt-get install ./ondrel_*.deb`
# alone must install Ondrel with everything it needs and no build tools; `ondrel --help` must
# work; the program must open its window on an X display (an Xvfb of this machine) and leave
# with Escape; each server the package holds must start from its unit's command line.
#
# Usage, as root, after `make package`:
#   scripts/check-debian-package.sh build/ondrel_*.deb [WORKDIR]
# WORKDIR (default /var/tmp/ondrel-debroot) keeps the untouched debootstrap result in
# WORKDIR/base, so later runs start from a fresh copy of it without downloading the base
# again. Needs debootstrap, xvfb, xdotool and imagemagick on this machine.
set -euo pipefail

deb=$(realpath "${1:?usage: $0 PACKAGE.deb [WORKDIR]}")
workdir=${2:-/var/tmp/ondrel-debroot}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
base=$workdir/base
root=$workdir/root
display=:${ONDREL_CHECK_DISPLAY:-71}

[ "$(id -u)" = 0 ] || { echo "run as root (debootstrap and chroot)"; exit 1; }
for tool in debootstrap Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install debootstrap xvfb xdotool imagemagick)"; exit 1; }
done

step() { echo "== $*"; }
fail() { echo "FAIL: $*"; exit 1; }

xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    for m in tmp/.X11-unix dev/pts dev proc; do
        mountpoint -q "$root/$m" 2>/dev/null && umount -l "$root/$m" || true
    done
}
trap cleanup EXIT

if [ ! -x "$base/usr/bin/apt-get" ]; then
    step "debootstrap bookworm into $base"
    rm -rf "$base"
    debootstrap --variant=minbase bookworm "$base" "$mirror"
fi

step "fresh root $root"
cleanup
rm -rf "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb")"
in_root apt-get update -q
in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./$(basename "$deb")"

step "no build tools came with it"
tools=$(in_root dpkg-query -W -f '${Package}\n' | grep -E -- '-dev$|^(gcc|g\+\+|cpp|cmake|make|help2man|dpkg-dev)(-[0-9]+)?$' || true)
[ -z "$tools" ] || fail "build tools installed: $tools"

step "ondrel --help"
in_root ondrel --help >"$workdir/help.txt"
head -n 1 "$workdir/help.txt"
[ "$(head -n 1 "$workdir/help.txt")" = "--- Ondrel Help Page ---" ] || fail "no help page"
in_root man -w ondrel >/dev/null 2>&1 || echo "   (man-db is not part of a minimal root; the page is at /usr/share/man/man1)"

step "ondrel in an X display"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
in_root sh -c "cd / && DISPLAY=$display ondrel --resx=800 --resy=600 --debuglevel=1" >"$workdir/ondrel.log" 2>&1 &
app=$!
wid=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^Ondrel v\.' | head -n 1) ||
    { cat "$workdir/ondrel.log"; fail "no window"; }
sleep 1
DISPLAY=$display import -window "$wid" "$workdir/window.png"
DISPLAY=$display xdotool key --window "$wid" Escape
status=0
wait "$app" || status=$?
grep -E '^\[(DEBUG\] Data folder|WARNING|ERROR|FATAL)' "$workdir/ondrel.log" || true
[ "$status" = 0 ] || fail "ondrel ended with status $status"
echo "   window shown, Escape ended it with 0; screenshot $workdir/window.png"

step "servers from their units' command lines"
for unit in "$root"/usr/lib/systemd/system/ondrel-*.service; do
    [ -e "$unit" ] || { echo "   (the package holds no server)"; break; }
    name=$(basename "$unit" .service)
    command=$(sed -n 's/^ExecStart=//p' "$unit")
    state=/var/lib/$name
    in_root sh -c "mkdir -p $state && chown ondrel:ondrel $state"
    in_root setpriv --reuid=ondrel --regid=ondrel --init-groups env HOME="$state" sh -c "cd $state && exec $command" \
        >"$workdir/$name.log" 2>&1 &
    server=$!
    sleep 2
    kill -0 "$server" 2>/dev/null || { cat "$workdir/$name.log"; fail "$name ended at once"; }
    kill "$server"
    wait "$server" || true
    echo "   $name ran as ondrel from: $command"
done

echo "PASS: the package installs alone on a fresh Debian 12, ondrel --help and a window under Xvfb work"
