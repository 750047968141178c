#!/usr/bin/env bash
# A session recorded in the real window and replayed headless: Kemb runs
# with --record under a virtual X server and xdotool drives it as a person
# would (pointer moves, a click, the left button held down, which places a
# sphere on every pass of the main loop, keys, a Line run marked with both
# buttons, typed answers, a Save under a name, Quit). The screen is taken just
# before the last Enter, which changes no pixel. Then the recorded script
# alone replays the session headless: the final screens must be equal
# outside the pointer, and the saved model files byte for byte.
# Usage: record_replay.sh PATH-TO-KEMB
set -uo pipefail

kemb=$(realpath "${1:?usage: record_replay.sh PATH-TO-KEMB}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-record-XXXXXX")
. "$(dirname "$0")/xserver.sh"
need_tools Xvfb xdotool xwd convert compare

fail() {
    echo "FAIL: $*"
    for run in window headless; do
        [ -s "$work/$run/stderr" ] && grep -v BEEP "$work/$run/stderr" | sed "s/^/  $run stderr: /"
    done
    [ -f "$work/window/session.script" ] && sed 's/^/  recorded: /' "$work/window/session.script" | head -60
    exit 1
}

start_xvfb 1024x768

# --- the window, recorded ---------------------------------------------
mkdir -p "$work/window"
(cd "$work/window" && exec "$kemb" --scale 1 --record session.script >stdout 2>stderr) &
kemb_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Kemb window appeared"
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

move() {
    xdo mousemove --window "$window" "$1" "$2"
    pointer="$1 $2"
    sleep 0.3
}
click() {
    xdo click "$1"
    sleep 0.5
}
keys() {
    xdo key --delay 60 "$@"
    sleep 0.3
}
answer() {
    [ -n "$1" ] && xdo type --delay 60 "$1"
    keys Return
}

move 240 240
click 1 # a sphere at the pointer
keys n
move 300 100
keys space # a sphere at the snapped cursor, in a new kemb
keys l     # a Line run: start with the left button, end with the right
answer n
move 100 400
click 1
move 400 400
click 3
answer 5
answer 1
move 420 60
xdo mousedown 1 # held: a sphere on every pass, a pause after each
sleep 0.8
xdo mouseup 1
sleep 0.3
keys f
answer s
answer model.kmb
answer "" # no CTDS file
move 200 300
keys q
answer y # Quit (y/N)
xdo type --delay 60 n # Save (y/N)
sleep 1
timeout 20 xwd -silent -id "$window" -out "$work/window.xwd" || fail "xwd could not take the window"
xdo key Return
wait_for_quit
[ -s "$work/window/session.script" ] || fail "--record wrote no session.script"

# --- the recording, replayed headless ------------------------------------
mkdir -p "$work/headless"
(cd "$work/headless" && timeout 60 "$kemb" --script "$work/window/session.script" \
    --shot headless.png >stdout 2>stderr) || fail "the headless replay failed"

[ -f "$work/window/model.kmb" ] || fail "the window's Save wrote no model.kmb"
count=$(head -n 1 "$work/window/model.kmb" | tr -d ' \r')
[ "$count" -ge 10 ] ||
    fail "the window's model.kmb holds $count spheres, not 8 and two or more from the held button"
cmp -s "$work/window/model.kmb" "$work/headless/model.kmb" ||
    fail "model.kmb differs: window $(tr -d '\r' <"$work/window/model.kmb") headless $(tr -d '\r' <"$work/headless/model.kmb" 2>&1)"

read -r pointer_x pointer_y <<<"$pointer"
same_screen "$work/window.xwd" "$work/headless/headless.png" "$pointer_x" "$pointer_y"
echo "recorded in the window, replayed headless: the same screen and model file"
