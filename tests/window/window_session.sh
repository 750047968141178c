#!/usr/bin/env bash
# The real window, used as a person uses it: Kemb runs under a virtual X
# server and xdotool moves the pointer, clicks and types. Three sessions:
#   1. a click places a sphere, "n" starts a new kemb, space places a second
#      sphere at the snapped cursor; Q, y, y saves the model and Kemb ends;
#   2. a close request from the window opens the quit dialog instead of
#      ending the program; declined, the program runs on; asked again and
#      answered y, n, it ends without saving;
#   3. with --no-mouse a click does nothing and space places the sphere at
#      the start-up pointer position;
#   4. the window has its icon, and with the system's pointer over the
#      window the program's pointer still starts at the start-up position;
#   5. the wheel zooms and a middle drag pans.
# Usage: window_session.sh PATH-TO-KEMB
set -uo pipefail

kemb=${1:?usage: window_session.sh PATH-TO-KEMB}

skip() {
    echo "skipped: $*"
    exit 0
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is not installed (make test installs it)"
command -v xdotool >/dev/null 2>&1 || skip "xdotool is not installed (make test installs it)"

here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-window-XXXXXX")
. "$(dirname "$0")/xserver.sh"

session=""
fail() {
    echo "FAIL: $*"
    if [ -n "$session" ] && [ -s "$work/$session/stderr" ]; then
        sed 's/^/  kemb stderr: /' "$work/$session/stderr"
    fi
    exit 1
}

start_xvfb 1600x1200

# Starts kemb in a fresh folder of its own and waits for its window.
window=""
start_kemb() {
    session=$1
    shift
    mkdir -p "$work/$session"
    (cd "$work/$session" && exec "$kemb" "$@" >stdout 2>stderr) &
    kemb_pid=$!
    window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no Kemb window appeared"
    timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# Moves the pointer to screen pixel (x, y) of the program: the window shows
# the screen at twice its size.
point_at() { xdo mousemove --window "$window" $(($1 * 2 + 1)) $(($2 * 2 + 1)); }

# Keystrokes as a person types them.
keys() { xdo key --delay 40 "$@"; }
answer() {
    xdo type --delay 40 "$1"
    keys Return
}

still_running() {
    sleep 0.5
    kill -0 "$kemb_pid" 2>/dev/null || fail "kemb ended when it should still run"
}

# Waits for kemb to end and checks its exit status.
expect_exit() {
    local status=""
    for _ in $(seq 150); do
        if ! kill -0 "$kemb_pid" 2>/dev/null; then
            wait "$kemb_pid"
            status=$?
            break
        fi
        sleep 0.1
    done
    [ -n "$status" ] || fail "kemb did not end"
    kemb_pid=""
    [ "$status" -eq "$1" ] || fail "kemb exited with status $status, expected $1"
}

# Q, y (quit), y (save), model.kmb, no CTDS file: Kemb saves and ends.
quit_saving_model() {
    keys q
    answer y
    answer y
    answer model.kmb
    answer ""
    expect_exit 0
}

# The model file's lines without their CR LF ends; fails when a line lacks CR.
model_lines() {
    local file="$work/$session/$1"
    [ -f "$file" ] || fail "the model file $1 was not written"
    if LC_ALL=C grep -q -v $'\r$' "$file"; then fail "$1 has a line not ended by CR LF"; fi
    LC_ALL=C tr -d '\r' <"$file"
}

# --- 1. a click, a key, a key-placed sphere, Quit with Save -------------
start_kemb placing
point_at 240 240 # world (0.05, -0.05) in the Front view
xdo mousedown 1 mouseup 1 # a brisk click, over before the program reads the buttons
keys n
point_at 360 120 # world (12.58, 12.47), snapped to (12.5, 12.5)
keys space
quit_saving_model
lines=$(model_lines model.kmb)
[ "$(printf '%s\n' "$lines" | wc -l)" -eq 3 ] || fail "model.kmb: expected 3 lines, got: $lines"
[ "$(printf '%s\n' "$lines" | sed -n 1p)" = " 2 " ] || fail "model.kmb: the count line is not ' 2 ': $lines"
# The clicked sphere sits at the pointer, unsnapped, and starts kemb 1.
printf '%s\n' "$lines" | sed -n 2p | awk -F, '
    NF != 5 || $1 < -0.2 || $1 > 0.2 || $2 < -0.2 || $2 > 0.2 || $3 != 0 || $4 != ".5" || $5 != 0 { exit 1 }' ||
    fail "model.kmb: the clicked sphere is not near (0, 0): $lines"
# "n" made the second sphere start a kemb of its own.
[ "$(printf '%s\n' "$lines" | sed -n 3p)" = "12.5,12.5,0,.5,0" ] ||
    fail "model.kmb: the sphere placed by space is not at (12.5, 12.5) in a new kemb: $lines"

# --- 2. a close request opens the quit dialog -----------------------------
if command -v cc >/dev/null 2>&1 && cc -o "$work/close_request" "$here/close_request.c" -lX11 2>"$work/cc.log"; then
    start_kemb closing
    point_at 100 100
    keys n # the program is in its main loop
    "$work/close_request" "$window" || fail "cannot send the close request"
    still_running
    answer n # Quit (y/N): no, back to the main loop
    still_running
    "$work/close_request" "$window" || fail "cannot send the close request"
    still_running
    answer y # Quit (y/N)
    answer n # Save (y/N)
    expect_exit 0
    for left in "$work/closing"/* "$work/closing"/.[!.]*; do
        case ${left##*/} in
        stdout | stderr | '*' | '.[!.]*') ;;
        *) fail "quitting without saving left a file behind: ${left##*/}" ;;
        esac
    done
else
    echo "note: no C compiler with X11 headers, the close request was not tested"
fi

# --- 3. without a mouse ----------------------------------------------------
start_kemb no-mouse --no-mouse
point_at 100 100
xdo click 1 # no mouse: places nothing
keys space  # at the start-up pointer (400, 239): world (16.75, 0) snapped
quit_saving_model
lines=$(model_lines model.kmb)
[ "$lines" = $' 1 \n16.75,0,0,.5,0' ] || fail "--no-mouse: expected one sphere at (16.75, 0), got: $lines"

# --- 4. the pointer starts where start-up puts it ---------------------------
# With the system's pointer over the middle of the window as it opens, the
# program's pointer is still at the start-up place (400, 239), as in a
# headless run: space places the sphere there, at world (16.75, 0).
xdo mousemove 800 600
start_kemb start-pointer
# The window shows the icon the build draws. (The property is read whole
# first: grep -q ending early would stop xprop with SIGPIPE.)
icon=$(xprop -id "$window" _NET_WM_ICON 2>&1)
case $icon in
*'Icon (128 x 128)'*) ;;
*) fail "the window has no 128 x 128 icon: $(printf '%s' "$icon" | head -c 200)" ;;
esac
keys space
quit_saving_model
lines=$(model_lines model.kmb)
[ "$lines" = $' 1 \n16.75,0,0,.5,0' ] ||
    fail "the pointer did not start at (400, 239): expected one sphere at (16.75, 0), got: $lines"

# --- 5. the wheel and a middle drag keep the point under the pointer ----
# A wheel step zooms in about the pointer and a middle drag carries the
# point with the pointer: space places both spheres on the same point, and
# the recording replays headless to the same model file.
start_kemb zooming --record session.script
point_at 100 300 # world (-14.56, -6.32), snapped to (-14.5, -6.25)
keys space
xdo click 4 # one step away: -15 to 15, about the pointer
still_running
xdo mousedown 2
point_at 150 320
point_at 200 300
xdo mouseup 2
still_running
keys space # the same world point, now under pixel (200, 300)
quit_saving_model
lines=$(model_lines model.kmb)
[ "$lines" = $' 2 \n-14.5,-6.25,0,.5,0\n-14.5,-6.25,0,.5,1' ] ||
    fail "wheel and drag: expected two spheres at (-14.5, -6.25), got: $lines"
grep -q '^wheel 1$' "$work/zooming/session.script" || fail "the recording has no wheel 1"
grep -q '^press middle$' "$work/zooming/session.script" || fail "the recording has no middle press"
mv "$work/zooming/model.kmb" "$work/zooming/window.kmb"
(cd "$work/zooming" && "$kemb" -q --script session.script >/dev/null 2>&1) ||
    fail "the recording of the wheel and the drag does not replay"
cmp -s "$work/zooming/model.kmb" "$work/zooming/window.kmb" ||
    fail "the replayed recording saves another model: $(tr -d '\r' <"$work/zooming/model.kmb")"

echo "window session: passed"
