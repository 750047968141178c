#!/usr/bin/env bash
# What the window sends to the X server while the pointer moves, seen from
# outside the program: kemb runs in a virtual X server (Xvfb) through xtrace,
# which logs every request on the way; xdotool moves the pointer back and
# forth across the Front view, so that every move changes the X/Y/Z readout.
# The image requests made during the moves (PutImage, and the MIT-SHM
# PutImage the window uses on a local server) are counted and their pixels
# summed, and given per move as a share of the window's pixels.
# Usage: bench/x_uploads.sh PATH-TO-KEMB [SCALE [MOVES]]
set -uo pipefail

kemb=$(realpath "${1:?usage: x_uploads.sh PATH-TO-KEMB [SCALE [MOVES]]}")
scale=${2:-1}
moves=${3:-100}
for tool in Xvfb xtrace xdotool awk; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "x_uploads: $tool is not installed (scripts/install-deps.sh bench installs it)" >&2
        exit 2
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-uploads-XXXXXX")
fail() {
    echo "x_uploads: $*" >&2
    exit 1
}
. "$(dirname "$0")/../tests/window/xserver.sh"
start_xvfb 1920x1080
real=$DISPLAY
# The display xtrace offers to kemb: the first free number from 90 on.
fake=90
while [ -e "/tmp/.X11-unix/X$fake" ] || [ -e "/tmp/.X$fake-lock" ]; do fake=$((fake + 1)); done

xtrace -n -k -d "$real" -D ":$fake" -o "$work/trace" >"$work/xtrace.log" 2>&1 &
xtrace_pid=$!
trap 'kill "$xtrace_pid" 2>/dev/null; cleanup' EXIT
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$fake" ] && break
    sleep 0.1
done
mkdir -p "$work/run"
(cd "$work/run" && DISPLAY=:$fake exec "$kemb" --scale "$scale" \
    >stdout 2>stderr) &
kemb_pid=$!
export DISPLAY=$real
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Kemb window appeared"
sleep 1

# The moves, each long enough apart for its present to be made.
start=$(wc -l <"$work/trace")
for i in $(seq "$moves"); do
    timeout 10 xdotool mousemove --window "$window" $(((100 + 40 * (i % 2)) * scale)) \
        $(((200 + 20 * (i % 3)) * scale)) || fail "xdotool did not move the pointer"
    sleep 0.05
done
sleep 0.5
tail -n +"$((start + 1))" "$work/trace" >"$work/moves"

awk -v moves="$moves" -v width=$((640 * scale)) -v height=$((480 * scale)) '
/PutImage / {
    w = 0; h = 0
    for (i = 1; i <= NF; i++) {
        if ($i ~ /^src-width=/) { sub(/^src-width=/, "", $i); w = $i }
        if ($i ~ /^src-height=/) { sub(/^src-height=/, "", $i); h = $i }
    }
    requests++; pixels += w * h
    if (w * h > largest) { largest = w * h; largestText = w " x " h }
}
END {
    frame = width * height
    printf "%d x %d window, %d pointer moves: %d image requests, %.1f a move; %.0f pixels a move, %.2f %% of the window; the largest %s\n",
        width, height, moves, requests, requests / moves, pixels / moves, 100 * pixels / moves / frame,
        requests ? largestText : "none"
}' "$work/moves"
