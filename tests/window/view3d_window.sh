#!/usr/bin/env bash
# The 3-D view's window under a virtual X server: O opens a second window
# titled "Kemb 3-D", closing that window leaves the program running, and the
# program's own window shows the same picture throughout; O in the main
# window opens it again and closes it, and the program quits as ever.
# Usage: view3d_window.sh PATH-TO-KEMB
set -uo pipefail

kemb=${1:?usage: view3d_window.sh PATH-TO-KEMB}

skip() {
    echo "skipped: $*"
    exit 0
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (make test installs it)"
command -v xdotool >/dev/null 2>&1 || skip "xdotool is not installed (make test installs it)"
command -v xwd >/dev/null 2>&1 || skip "xwd is not installed (make test installs it)"
command -v compare >/dev/null 2>&1 || skip "ImageMagick is not installed (make test installs it)"
command -v cc >/dev/null 2>&1 || skip "no C compiler for the close request"

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-view3d-XXXXXX")
. "$here/xserver.sh"

fail() {
    echo "FAIL: $*"
    [ -s "$work/stderr" ] && sed 's/^/  kemb stderr: /' "$work/stderr"
    exit 1
}

cc -o "$work/close_request" "$here/close_request.c" -lX11 2>"$work/cc.log" ||
    skip "cannot build the close request: $(cat "$work/cc.log")"
start_xvfb 1600x1200

printf ' 2 \r\n0,0,0,3,0\r\n5,2,1,1,1\r\n' >"$work/m.kmb"
(cd "$work" && exec "$kemb" --scale 1 m.kmb >stdout 2>stderr) &
kemb_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Kemb window appeared"
xdo windowfocus --sync "$window"
sleep 0.5
snapshot() { xwd -silent -id "$window" >"$work/$1.xwd" || fail "cannot take a screenshot"; }
same_as_first() {
    local differing
    differing=$(compare -metric AE "$work/first.xwd" "$work/$1.xwd" null: 2>&1)
    [ "$differing" = 0 ] || fail "the main window's picture changed ($differing pixels): $1"
}
snapshot first

view_window() { timeout 10 xdotool search --onlyvisible --name '^Kemb 3-D' 2>/dev/null | head -n 1; }
wait_view() {
    for _ in $(seq 100); do
        [ -n "$(view_window)" ] && return 0
        sleep 0.1
    done
    fail "no Kemb 3-D window appeared after O"
}
wait_no_view() {
    for _ in $(seq 100); do
        [ -z "$(view_window)" ] && return 0
        sleep 0.1
    done
    fail "the Kemb 3-D window did not close"
}

xdo key o
wait_view
view=$(view_window)
name=$(xdotool getwindowname "$view")
[ "$name" = "Kemb 3-D - m.kmb" ] || fail "the 3-D window is titled '$name'"
geometry=$(xdotool getwindowgeometry "$view" | sed -n 's/.*Geometry: //p')
[ "$geometry" = 640x480 ] || fail "the 3-D window is $geometry, not 640x480"
# The first picture comes from the drawing thread: a loaded machine may
# take a moment.
colours=0
for _ in $(seq 50); do
    sleep 0.1
    xwd -silent -id "$view" >"$work/view.xwd" || fail "cannot take the 3-D window's screenshot"
    colours=$(convert "$work/view.xwd" -format %k info: 2>/dev/null)
    [ "${colours:-0}" -gt 100 ] && break
done
[ "${colours:-0}" -gt 100 ] || fail "the 3-D window shows $colours colours, not a shaded model"

# While the camera is dragged the view may draw at half resolution; once the
# drag ends (the button let go, the wheel left alone) the picture is drawn
# in full again: not in squares of four pixels, and moved by the drag.
in_squares() {
    convert "$1" -sample 50% -sample 200% "$work/squares.png" || fail "cannot scale $1"
    [ "$(compare -metric AE "$1" "$work/squares.png" null: 2>&1)" = 0 ]
}
refined_after() {
    cp "$work/view.xwd" "$work/before.xwd"
    for _ in $(seq 50); do
        sleep 0.1
        xwd -silent -id "$view" >"$work/view.xwd" || fail "cannot take the 3-D window's screenshot"
        [ "$(compare -metric AE "$work/before.xwd" "$work/view.xwd" null: 2>&1)" = 0 ] && continue
        in_squares "$work/view.xwd" || return 0
    done
    fail "the 3-D window's picture after the $1 is not a full one"
}
in_squares "$work/view.xwd" && fail "the 3-D window's first picture is in squares of four pixels"
# The pointer goes back where it was, so that the main window's picture
# is compared with the pointer where it was at first.
eval "$(xdo getmouselocation --shell)"
xdo mousemove --window "$view" 320 240
xdo mousedown 1
for x in 330 345 360 375 390; do
    xdo mousemove --window "$view" "$x" 250
    sleep 0.03
done
xdo mouseup 1
refined_after drag
xdo mousemove --window "$view" 200 150
xdo click 4
refined_after wheel
xdo mousemove "$X" "$Y"

"$work/close_request" "$view" || fail "cannot send the close request"
wait_no_view
sleep 0.5
kill -0 "$kemb_pid" 2>/dev/null || fail "closing the 3-D window ended the program"
xdo windowfocus --sync "$window"
snapshot closed
same_as_first closed

# O again opens it, O in the main window closes it.
xdo key o
wait_view
xdo windowfocus --sync "$window"
xdo key o
wait_no_view
kill -0 "$kemb_pid" 2>/dev/null || fail "O ended the program"
snapshot reopened
same_as_first reopened

xdo key --delay 40 q
xdo type --delay 40 y
xdo key Return
xdo type --delay 40 n
xdo key Return
wait_for_quit
echo "the 3-D window opens, closes and leaves the program and its window as they were"
