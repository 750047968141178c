#!/usr/bin/env bash
# The real window against the headless run: Kemb runs in a virtual X server
# at scale 1 and xdotool drives it as a person would (pointer moves, clicks,
# keys and typed answers): a clicked sphere, a new kemb and a sphere placed
# with space, a Line run marked with both buttons, a Save, and Q. While the
# quit prompt shows, a screenshot of the window is taken; then the same
# session is replayed headless (kemb --script ... --shot ...). The two
# screens must be equal pixel for pixel outside the pointer's own pixels,
# and the two saved model files byte for byte. On the way, the idle
# window's CPU use over ten seconds must stay under 2 % of one core.
# Usage: compare_session.sh PATH-TO-KEMB
set -uo pipefail

kemb=${1:?usage: compare_session.sh PATH-TO-KEMB}

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-compare-XXXXXX")
. "$(dirname "$0")/xserver.sh"
need_tools Xvfb xdotool xwd convert compare

fail() {
    echo "FAIL: $*"
    [ -s "$work/window/stderr" ] && sed 's/^/  kemb stderr: /' "$work/window/stderr" | grep -v BEEP
    exit 1
}

start_xvfb 1024x768

# The session, as the window gets it and as the headless script replays it.
# Each step is one line: "move X Y" (screen pixels), "click left|right",
# "key NAME" (an xdotool key name and the script's name for it) or
# "answer TEXT" (typed, then Enter).
session() {
    cat <<'EOF'
move 240 240
click left
key n n
move 300 100
key space space
key l l
answer n
move 100 400
click left
move 400 400
click right
answer 5
answer 1
idle
key f f
answer s
answer model.kmb
answer
key q q
EOF
}

# The headless script of the session (the idle step is nothing there).
session | while read -r verb first second; do
    case $verb in
    move) printf 'mouse %s %s\n' "$first" "$second" ;;
    click) printf 'click %s\nwait 1\n' "$first" ;;
    key) printf 'key %s\n' "$second" ;;
    answer) if [ -n "$first" ]; then printf 'line %s\n' "$first"; else printf 'line\n'; fi ;;
    esac
done >"$work/replay.txt"

# --- the window -------------------------------------------------------
mkdir -p "$work/window"
(cd "$work/window" && exec "$kemb" --scale 1 >stdout 2>stderr) &
kemb_pid=$!
window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Kemb window appeared"
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

# CPU time of kemb so far, in clock ticks (utime + stime of /proc/PID/stat).
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$kemb_pid/stat"; }

session | while read -r verb first second; do
    case $verb in
    move)
        xdo mousemove --window "$window" "$first" "$second"
        sleep 0.3
        ;;
    click)
        [ "$first" = left ] && button=1 || button=3
        xdo click "$button"
        sleep 0.5
        ;;
    key)
        xdo key --delay 60 "$first"
        sleep 0.3
        ;;
    answer)
        [ -n "$first" ] && xdo type --delay 60 "$first"
        xdo key Return
        sleep 0.3
        ;;
    idle)
        # The main menu waits with the model on screen: ten seconds of it.
        sleep 1
        before=$(cpu_ticks)
        sleep 10
        after=$(cpu_ticks)
        ticks_per_second=$(getconf CLK_TCK)
        used=$((after - before))
        echo "idle window: $used clock ticks of CPU in 10 s (${ticks_per_second} a second)"
        # Under 2 % of one core: less than 0.2 s of CPU time in 10 s.
        [ $((used * 100)) -lt $((ticks_per_second * 20)) ] ||
            fail "the idle window used $used ticks of CPU in 10 s, 2 % of a core is $((ticks_per_second / 5))"
        ;;
    esac
    kill -0 "$kemb_pid" 2>/dev/null || fail "kemb ended during the session"
done || exit 1

# The quit prompt shows: the screenshot, then the answers that end the run.
sleep 1
timeout 20 xwd -silent -id "$window" -out "$work/window.xwd" || fail "xwd could not take the window"
xdo type --delay 60 y
xdo key Return
xdo type --delay 60 n
xdo key Return
wait_for_quit

# --- the same session headless ---------------------------------------
mkdir -p "$work/headless"
(cd "$work/headless" && timeout 60 "$kemb" --script "$work/replay.txt" --shot headless.png \
    >stdout 2>stderr) || fail "the headless replay failed"

# --- the saved files ----------------------------------------------------
[ -f "$work/window/model.kmb" ] || fail "the window's Save wrote no model.kmb"
cmp -s "$work/window/model.kmb" "$work/headless/model.kmb" ||
    fail "model.kmb differs: window $(od -c "$work/window/model.kmb" | head -5) headless $(od -c "$work/headless/model.kmb" | head -5)"
lines=$(tr -d '\r' <"$work/window/model.kmb")
[ "$(printf '%s\n' "$lines" | sed -n 1p)" = " 8 " ] || fail "model.kmb: expected 8 spheres: $lines"
[ "$(printf '%s\n' "$lines" | sed -n 3p)" = "6.25,14.5,0,.5,0" ] ||
    fail "model.kmb: the sphere placed with space is not at the snapped (6.25, 14.5): $lines"
[ "$(printf '%s\n' "$lines" | sed -n 9p | cut -d, -f1,2,5)" = "16.75,-16.75,1" ] ||
    fail "model.kmb: the Line run does not end at (16.75, -16.75): $lines"

# --- the screens --------------------------------------------------------
read -r pointer_x pointer_y < <(session | awk '$1 == "move" { x = $2; y = $3 } END { print x, y }')
same_screen "$work/window.xwd" "$work/headless/headless.png" "$pointer_x" "$pointer_y"
echo "the window and the headless run agree: screen and model file"
