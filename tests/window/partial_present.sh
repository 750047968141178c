#!/usr/bin/env bash
# The window sends the X server only the changed parts of its picture; what
# it shows must be what a present of the whole window shows. Under a
# virtual X server with no window manager, the window is resized to sizes
# whose scale is not whole (bars at the sides, bars above and below, and
# 2x), the pointer moves and spheres are placed (every move changes the
# readout, every placement a disc and the panel); then a screenshot is
# taken, the window is unmapped and mapped again, which makes it present the
# whole window, and a second screenshot must equal the first pixel for
# pixel. At 2x every pixel of the picture must be a square of four.
# Usage: partial_present.sh PATH-TO-KEMB
set -uo pipefail

kemb=$(realpath "${1:?usage: partial_present.sh PATH-TO-KEMB}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-partial-XXXXXX")
. "$(dirname "$0")/xserver.sh"
need_tools Xvfb xdotool xwd convert compare

fail() {
    echo "FAIL: $*"
    [ -s "$work/run/stderr" ] && sed 's/^/  kemb stderr: /' "$work/run/stderr" | grep -v BEEP
    exit 1
}

start_xvfb 1400x1050
mkdir -p "$work/run"
(cd "$work/run" && exec "$kemb" --scale 1 >stdout 2>stderr) &
kemb_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Kemb window appeared"
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

shot() { timeout 20 xwd -silent -id "$window" -out "$1" || fail "xwd could not take the window"; }

# WIDTH HEIGHT: the window at that size, changed in small steps, against
# the same window presented whole.
check_size() {
    local width=$1 height=$2 step x y differing
    xdo windowmove "$window" 0 0
    xdo windowsize "$window" "$width" "$height"
    sleep 1
    for step in $(seq 12); do
        # Across the Front view and onto the side panel, at places that do
        # not fall on whole screen pixels.
        x=$((width * (7 + step * 5) / 100 + step % 3))
        y=$((height * (11 + step * 6) / 100 + step % 2))
        xdo mousemove --window "$window" "$x" "$y"
        sleep 0.15
        if [ $((step % 4)) = 0 ]; then
            xdo key --window "$window" space
            sleep 0.3
        fi
    done
    sleep 0.5
    shot "$work/partial.xwd"
    xdo windowunmap --sync "$window"
    sleep 0.3
    xdo windowmap --sync "$window"
    sleep 1
    shot "$work/whole.xwd"
    convert "xwd:$work/partial.xwd" "png24:$work/partial.png" || fail "cannot read the screenshot"
    local size
    size=$(convert "$work/partial.png" -format '%wx%h' info:)
    [ "$size" = "${width}x${height}" ] || fail "the window's screenshot is $size, not ${width}x${height}"
    convert "xwd:$work/whole.xwd" "png24:$work/whole.png" || fail "cannot read the screenshot"
    differing=$(compare -metric AE "$work/partial.png" "$work/whole.png" null: 2>&1)
    if [ "$differing" != 0 ]; then
        local keep="${TMPDIR:-/tmp}/kemb-window-failed"
        mkdir -p "$keep" && cp "$work/partial.png" "$work/whole.png" "$keep/"
        fail "${width}x${height}: $differing pixels of the changed window differ from the whole present (pictures in $keep)"
    fi
    # At twice the size, every pixel of the picture is a square of four.
    if [ "${width}x${height}" = 1280x960 ]; then
        convert "$work/whole.png" -sample 640x480 -sample 1280x960 "png24:$work/blocks.png"
        differing=$(compare -metric AE "$work/whole.png" "$work/blocks.png" null: 2>&1)
        [ "$differing" = 0 ] || fail "1280x960: $differing pixels are not in squares of four"
    fi
    echo "${width}x${height}: the changed window equals the whole present"
}

check_size 1000 700
check_size 900 800
check_size 1280 960
kill "$kemb_pid" 2>/dev/null
wait "$kemb_pid" 2>/dev/null
kemb_pid=""
echo "partial present: passed"
