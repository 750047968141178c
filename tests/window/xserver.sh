# Shared by the window tests, sourced after they define `work` (a scratch
# folder) and `fail`: a virtual X server on a display number of its own
# choosing, and xdotool calls bounded so that a hang fails the test.

# start_xvfb WIDTHxHEIGHT: starts Xvfb, sets xvfb_pid and DISPLAY.
start_xvfb() {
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
