# Shared by the window tests and bench/x_uploads.sh, sourced once they have
# made `work` (a scratch folder); they define `fail` themselves. The X
# server and the program are ended and the folder removed when the script
# exits; the X server takes a display number of its own choosing, and
# xdotool calls are bounded so that a hang fails the test.

xvfb_pid=""
kemb_pid=""
cleanup() {
    [ -n "$kemb_pid" ] && kill -KILL "$kemb_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# start_xvfb WIDTHxHEIGHT: starts Xvfb, sets xvfb_pid and DISPLAY.
start_xvfb() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    export SDL_AUDIODRIVER=dummy
}

# wait_for_quit: waits up to 10 s for the program to end after its quit
# dialog, and fails unless it ended with status 0.
wait_for_quit() {
    for _ in $(seq 100); do
        kill -0 "$kemb_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$kemb_pid" 2>/dev/null && fail "kemb did not end after Quit"
    local status=0
    wait "$kemb_pid" || status=$?
    kemb_pid=""
    [ "$status" -eq 0 ] || fail "kemb exited with status $status"
}

xdo() { timeout 10 xdotool "$@" || fail "xdotool $* did not finish"; }

# need_tools TOOL...: the test is skipped when one of them is missing.
need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed (make test installs it)"
            exit 0
        fi
    done
}

# same_screen XWD PNG POINTER_X POINTER_Y: the window's screenshot (an xwd
# file) against a headless screen (a PNG). The pointer's pixels, an 11 x 16
# arrow whose tip is the pointer position, are painted black in both before
# they are compared; the test fails unless every other pixel is equal, and
# keeps both pictures in $TMPDIR/kemb-window-failed when they differ.
same_screen() {
    local mask="rectangle $3,$4 $(($3 + 10)),$(($4 + 15))"
    convert "xwd:$1" -crop 640x480+0+0 +repage -fill black -draw "$mask" "png24:$work/window.png" ||
        fail "cannot read the screenshot"
    convert "$2" -fill black -draw "$mask" "png24:$work/headless-masked.png" ||
        fail "cannot read the headless screen"
    local size differing
    size=$(convert "$work/window.png" -format '%wx%h' info:)
    [ "$size" = "640x480" ] || fail "the window's picture is $size, not 640x480"
    differing=$(compare -metric AE "$work/window.png" "$work/headless-masked.png" null: 2>&1)
    if [ "$differing" != "0" ]; then
        local keep="${TMPDIR:-/tmp}/kemb-window-failed"
        mkdir -p "$keep" && cp "$work/window.png" "$work/headless-masked.png" "$keep/"
        fail "$differing pixels differ between the window and the headless screen (pictures in $keep)"
    fi
}
