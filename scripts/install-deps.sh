#!/usr/bin/env bash
# Installs the Debian packages that Kemb needs, and only those missing:
#   install-deps.sh run     building and running the program (make run, make install)
#   install-deps.sh [test]  that, and building and running the tests (make test,
#                           make tidy)
#   install-deps.sh bench   that, and the benchmarks' libraries (make bench)
#   install-deps.sh fuzz    that, and clang for the fuzz targets (make fuzz)
# (--bench and --fuzz work too.) apt-get runs as root, through sudo
# otherwise; it prints each package as it sets it up. Without apt-get the
# script names the packages to install and leaves it at that. With
# KEMB_SKIP_DEPS=1 it does nothing.
set -euo pipefail

if [ "${KEMB_SKIP_DEPS:-}" = 1 ]; then
    echo "install-deps: KEMB_SKIP_DEPS=1, no packages checked or installed"
    exit 0
fi

# What building and running the program needs. OpenVDB's headers include
# Boost's, which libopenvdb-dev does not pull in.
run_packages=(
  cmake g++ make pkg-config
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev
  libopenvdb-dev libboost-dev libtbb-dev libassimp-dev libembree-dev
  console-setup-linux
)
# What the tests need besides.
packages=(
  "${run_packages[@]}"
  libgtest-dev
  xvfb xdotool x11-apps x11-utils imagemagick openbox
  desktop-file-utils man-db shared-mime-info
  povray admesh
  strace util-linux
  clang-tidy
)
case "${1:-test}" in
run) packages=("${run_packages[@]}") ;;
test) ;;
bench | --bench) packages+=(libbenchmark-dev libcairo2-dev libxtst-dev xtrace libcgal-dev) ;;
fuzz | --fuzz) packages+=(clang libclang-rt-14-dev) ;;
*)
    echo "usage: install-deps.sh [run|test|bench|fuzz]" >&2
    exit 2
    ;;
esac

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "install-deps: no apt-get here, so nothing is installed. Kemb needs these packages"
    echo "(Debian names; other systems have their own): ${packages[*]}"
    exit 0
fi

# Sets `missing` to the packages not installed yet.
find_missing() {
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
}
find_missing
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: every package is installed (${#packages[@]} checked)"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
  echo "install-deps: apt-get needs root: sudo may ask for your password now"
  echo "(Ctrl-C stops here; KEMB_SKIP_DEPS=1 skips the packages altogether)"
else
  echo "Kemb needs these Debian packages: ${missing[*]}" >&2
  echo "Run this script as root, or install sudo, or install them by hand." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" |
    grep --line-buffered -E '^(Setting up|Unpacking) ' || true
find_missing
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-deps: apt-get could not install ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: done"
