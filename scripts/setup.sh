#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Ondrel need.
# Idempotent: packages already present are left alone, and the package lists
# are refreshed at most once per run (only when something is missing).
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config gettext
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libx11-dev
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libasio-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool imagemagick matchbox-window-manager socat python3 sqlite3
  # data: fonts, pictures, sounds, speech
  fonts-tlwg-purisa-ttf fonts-dseg librsvg2-bin espeak-ng espeak-ng-espeak sox vorbis-tools
  # installing and packaging: man page, Debian package with its library dependencies
  help2man man-db bsdextrautils dpkg-dev file
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
