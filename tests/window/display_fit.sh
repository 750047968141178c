#!/usr/bin/env bash
# The window on displays of several sizes, under a virtual X server with no
# window manager but where it says otherwise:
#   1. without --scale the window takes the largest scale that fits: 1 on
#      1366 x 768 and 800 x 600, 2 on 1920 x 1080; its whole geometry lies
#      on the screen, with the title bar and borders of a window manager
#      (openbox) too; the sound libraries print nothing where no sound
#      device opens;
#   2. Alt+Enter fills the screen with the whole picture, side panel
#      included, and Alt+Enter again gives back the same window, picture
#      for picture, with a window manager (openbox) and without one;
#   3. the title names the model file given on the command line and marks
#      a change;
#   4. without a sound device the beep of a failed Load inverts the
#      picture for a moment.
# Usage: display_fit.sh PATH-TO-KEMB
set -uo pipefail

kemb=$(realpath "${1:?usage: display_fit.sh PATH-TO-KEMB}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-display-XXXXXX")
. "$(dirname "$0")/xserver.sh"
need_tools Xvfb xdotool xwd convert compare

fail() {
    echo "FAIL: $*"
    [ -s "$work/run/stderr" ] && sed 's/^/  kemb stderr: /' "$work/run/stderr"
    exit 1
}

# Starts kemb in the folder run/ and waits for a window whose title matches.
window=""
start_kemb() {
    local title=$1
    shift
    rm -rf "$work/run" && mkdir -p "$work/run"
    cp "$work/model.kmb" "$work/run/"
    (cd "$work/run" && exec "$kemb" --quiet "$@" >stdout 2>stderr) &
    kemb_pid=$!
    window=$(timeout 15 xdotool search --sync --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no window titled $title appeared"
    timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.5
}

stop_kemb() {
    kill "$kemb_pid" 2>/dev/null
    wait "$kemb_pid" 2>/dev/null
    kemb_pid=""
}

stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# "X Y WIDTH HEIGHT" of the window.
geometry() {
    xdo getwindowgeometry --shell "$window" >"$work/geometry"
    . "$work/geometry"
    echo "$X $Y $WIDTH $HEIGHT"
}

printf ' 2 \r\n0,0,0,1,0\r\n5,5,0,2,1\r\n' >"$work/model.kmb"

# --- 1. the scale that fits ------------------------------------------------
# fits SIZE EXPECTED HOW: the window of a kemb just started, with its frame
# (the title bar and borders a window manager puts around it, as
# _NET_FRAME_EXTENTS gives them), lies wholly on the screen.
fits() {
    local screen_size=$1 expected=$2 how=$3 x y width height left=0 right=0 top=0 bottom=0
    read -r x y width height < <(geometry)
    if [ "$how" = "with a window manager" ]; then
        read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
            sed -n 's/.*= *\([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\)$/\1 \2 \3 \4/p')
        [ -n "$bottom" ] || fail "$how: the window manager gives no frame extents"
    fi
    local screen_width=${screen_size%x*} screen_height=${screen_size#*x}
    [ "${width}x${height}" = "$expected" ] ||
        fail "$how: on $screen_size the window is ${width}x${height}, expected $expected"
    [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + width + right)) -le "$screen_width" ] &&
        [ $((y + height + bottom)) -le "$screen_height" ] ||
        fail "$how: on $screen_size the window at $x,$y (${width}x${height}, frame $left $right $top $bottom) is not wholly on the screen"
    echo "$screen_size $how: ${width}x${height} at $x,$y"
}

while read -r screen_size expected; do
    start_xvfb "$screen_size"
    # No sound device here: the sound libraries must stay silent.
    unset SDL_AUDIODRIVER
    start_kemb '^Kemb$'
    fits "$screen_size" "$expected" "without a window manager"
    stop_kemb
    if grep -v '^BEEP$' "$work/run/stderr" | grep -q .; then
        fail "on $screen_size kemb wrote to standard error: $(head -3 "$work/run/stderr")"
    fi
    if command -v openbox >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1; then
        openbox >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        sleep 1
        start_kemb '^Kemb$'
        fits "$screen_size" "$expected" "with a window manager"
        stop_kemb
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
    fi
    stop_xvfb
done <<'EOF_SIZES'
1366x768 640x480
1920x1080 1280x960
800x600 640x480
EOF_SIZES

# --- 2. Alt+Enter there and back ---------------------------------------------
# On 1280 x 960 the window opens at scale 1 and full screen is exactly 2x,
# so the full-screen picture shrunk by half is the window's picture. The
# program's pointer is left out (--no-mouse): it would follow the system
# pointer to another place of the picture.
# alt_enter_round_trip HOW: full screen and back, in a running kemb.
alt_enter_round_trip() {
    local how=$1 x y width height fx fy fwidth fheight bx by bwidth bheight differing
    read -r x y width height < <(geometry)
    [ "${width}x${height}" = 640x480 ] || fail "$how: on 1280x960 the window is ${width}x${height}"
    timeout 20 xwd -silent -id "$window" -out "$work/before.xwd" || fail "xwd could not take the window"
    convert "xwd:$work/before.xwd" -crop 640x480+0+0 +repage "png24:$work/before.png"

    xdo key --window "$window" alt+Return
    sleep 1.5
    read -r fx fy fwidth fheight < <(geometry)
    [ "$fx $fy ${fwidth}x${fheight}" = "0 0 1280x960" ] ||
        fail "$how, full screen: the window is ${fwidth}x${fheight} at $fx,$fy, not the whole 1280x960 screen"
    timeout 20 xwd -silent -root -out "$work/full.xwd" || fail "xwd could not take the screen"
    convert "xwd:$work/full.xwd" -sample 640x480 "png24:$work/full.png"
    differing=$(compare -metric AE "$work/before.png" "$work/full.png" null: 2>&1)
    [ "$differing" = 0 ] ||
        fail "$how: full screen does not show the whole picture at twice its size ($differing pixels differ)"

    xdo key --window "$window" alt+Return
    sleep 1.5
    read -r bx by bwidth bheight < <(geometry)
    [ "$bx $by ${bwidth}x${bheight}" = "$x $y ${width}x${height}" ] ||
        fail "$how: back from full screen the window is ${bwidth}x${bheight} at $bx,$by, not ${width}x${height} at $x,$y"
    timeout 20 xwd -silent -id "$window" -out "$work/after.xwd" || fail "xwd could not take the window"
    convert "xwd:$work/after.xwd" -crop 640x480+0+0 +repage "png24:$work/after.png"
    differing=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
    [ "$differing" = 0 ] || fail "$how: back from full screen $differing pixels of the picture differ"
    echo "Alt+Enter $how: full screen at 0,0 1280x960 and back to ${width}x${height} at $x,$y"
}

start_xvfb 1280x960
# With a window manager (openbox, when it is installed), then without one.
if command -v openbox >/dev/null 2>&1; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    sleep 1
    start_kemb '^Kemb - model\.kmb$' --no-mouse model.kmb
    alt_enter_round_trip "with a window manager"
    stop_kemb
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    sleep 0.5
else
    echo "note: openbox is not installed, Alt+Enter was tried without a window manager only"
fi
start_kemb '^Kemb - model\.kmb$' --no-mouse model.kmb
alt_enter_round_trip "without a window manager"

stop_kemb
stop_xvfb

# --- 2b. full screen scales by a whole number ------------------------------------
# On 1366 x 768 no whole scale above 1 fits: full screen shows the picture
# at 1x, centred on black, pixel for pixel the window's.
start_xvfb 1366x768
start_kemb '^Kemb - model\.kmb$' --no-mouse model.kmb
timeout 20 xwd -silent -id "$window" -out "$work/before.xwd" || fail "xwd could not take the window"
convert "xwd:$work/before.xwd" -crop 640x480+0+0 +repage "png24:$work/before.png"
xdo key --window "$window" alt+Return
sleep 1.5
timeout 20 xwd -silent -root -out "$work/full.xwd" || fail "xwd could not take the screen"
convert "xwd:$work/full.xwd" -crop 640x480+363+144 +repage "png24:$work/full.png"
differing=$(compare -metric AE "$work/before.png" "$work/full.png" null: 2>&1)
[ "$differing" = 0 ] ||
    fail "1366x768 full screen: the picture is not the window's at 1x in the middle ($differing pixels differ)"
# Black all round it.
for border in 363x768+0+0 363x768+1003+0 640x144+363+0 640x144+363+624; do
    mean=$(convert "xwd:$work/full.xwd" -crop "$border" +repage -format '%[fx:maxima]' info:)
    [ "$mean" = 0 ] || fail "1366x768 full screen: the border $border is not black"
done
echo "full screen on 1366x768: the picture at 1x, centred on black"
stop_kemb
stop_xvfb

start_xvfb 1280x960
start_kemb '^Kemb - model\.kmb$' --no-mouse model.kmb

# --- 3. the title marks a change -------------------------------------------------
xdo key --window "$window" space
sleep 0.5
title=$(xdo getwindowname "$window")
[ "$title" = "Kemb - model.kmb *" ] || fail "after a placement the title is '$title'"
stop_kemb

# --- 4. the visual bell ---------------------------------------------------------
unset SDL_AUDIODRIVER
start_kemb '^Kemb$'
# A pixel of the empty viewport in a screenshot, black but for the bell.
pixel_of() { convert "xwd:$1" -crop 1x1+5+5 -format '%[pixel:p]' info:; }
pixel() {
    timeout 20 xwd -silent -id "$window" -out "$work/bell.xwd" && pixel_of "$work/bell.xwd"
}
[ "$(pixel)" = "srgb(0,0,0)" ] || fail "the viewport is not black before the bell"
xdo key --window "$window" f
sleep 0.3
xdo type --window "$window" l
xdo key --window "$window" Return
sleep 0.3
xdo type --window "$window" nothere.kmb
xdo key --window "$window" Return
# Screenshots as fast as they come, looked at afterwards: the bell lasts a
# tenth of a second.
for i in $(seq 40); do
    timeout 20 xwd -silent -id "$window" -out "$work/bell-$i.xwd" || fail "xwd could not take the window"
done
inverted=""
for i in $(seq 40); do
    if [ "$(pixel_of "$work/bell-$i.xwd")" = "srgb(255,255,255)" ]; then
        inverted=yes
        break
    fi
done
[ -n "$inverted" ] || fail "the beep of the failed Load did not invert the picture"
sleep 0.5
[ "$(pixel)" = "srgb(0,0,0)" ] || fail "the picture stays inverted after the bell"
! grep -q BEEP "$work/run/stderr" || fail "the beep in the window wrote BEEP on standard error"
stop_kemb
echo "display fit: passed"
