# Shared by the window tests, sourced once they have made `work` (a scratch
# folder); they define `fail` themselves. The X server and the program are
# ended and the folder removed when the test exits; the X server takes a
# display number of its own choosing, and xdotool calls are bounded so that
# a hang fails the test.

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

xdo() { timeout 10 xdotool "$@" || fail "xdotool $* did not finish"; }
