#!/usr/bin/env bash
# The processor time an idle Kemb window takes: the program is started in a
# window under a virtual X server, left alone for a moment to settle, and
# the run time of all its threads (from /proc/PID/task/*/schedstat, in
# nanoseconds) and their wake-ups (context switches) read over the next
# SECONDS seconds. With `view3d` a small model is loaded and the 3-D view
# opened (key O, through xdotool) before the program is left alone, so that
# both windows and the view's drawing threads are measured.
# Usage: bench/idle_cpu.sh [KEMB_BINARY] [SECONDS] [view3d]
set -euo pipefail

kemb=${1:-build/bench/src/kemb}
seconds=${2:-60}
mode=${3:-}
[ -x "$kemb" ] || { echo "no program at $kemb (run make bench first)" >&2; exit 1; }
kemb=$(cd "$(dirname "$kemb")" && pwd)/$(basename "$kemb")

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$kemb" "$seconds" "$mode"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-idle-XXXXXX")
model=()
if [ "$mode" = view3d ]; then
  command -v xdotool >/dev/null 2>&1 || { echo "view3d needs xdotool" >&2; exit 1; }
  printf ' 3 \r\n0,0,0,3,0\r\n-6,2,1,1,0\r\n-8,-2,2,0.6,1\r\n' >"$work/m.kmb"
  model=(m.kmb)
fi
(cd "$work" && exec "$kemb" "${model[@]}" >/dev/null 2>&1) &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
label="idle window"
if [ "$mode" = view3d ]; then
  window=$(timeout 15 xdotool search --sync --onlyvisible --name '^Kemb' | head -n 1)
  timeout 10 xdotool windowfocus --sync "$window"
  timeout 10 xdotool key o
  timeout 15 xdotool search --sync --onlyvisible --name '^Kemb 3-D' >/dev/null
  label="idle window and 3-D view"
fi
sleep 2
# Nanoseconds run and context switches, summed over the program's threads.
runtime() { cat /proc/"$pid"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }
switches() {
  cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { sum += $2 } END { print sum }'
}
threads=$(ls /proc/"$pid"/task | wc -l)
before=$(runtime)
woken=$(switches)
sleep "$seconds"
after=$(runtime)
woken=$(($(switches) - woken))
awk -v used=$((after - before)) -v s="$seconds" -v woken="$woken" -v threads="$threads" \
  -v label="$label" \
  'BEGIN { printf "%s: %.4f %% of one core over %d s, %d wake-ups, %d threads (goal < 0.05 %%)\n", label, 100 * used / 1e9 / s, s, woken, threads }'
