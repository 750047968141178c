#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kemb need.
# Only missing packages are installed: apt-get as root, sudo otherwise.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libpng-dev zlib1g-dev
  libgtest-dev
  libopenvdb-dev libtbb-dev libassimp-dev admesh
  console-setup-linux
  xvfb xdotool x11-apps imagemagick
  povray
)
if [ "${1:-}" = "--bench" ]; then packages+=(libbenchmark-dev libcairo2-dev); fi
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "Kemb needs these Debian packages: ${missing[*]}" >&2
  echo "Run this script as root, or install sudo, or install them by hand." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
