#!/usr/bin/env bash
# The processor time an idle Kemb window takes: the program is started in a
# window under a virtual X server, left alone for a moment to settle, and
# the run time of all its threads (from /proc/PID/task/*/schedstat, in
# nanoseconds) and their wake-ups (context switches) read over the next
# SECONDS seconds.
# Usage: bench/idle_cpu.sh [KEMB_BINARY] [SECONDS]
set -euo pipefail

kemb=${1:-build/bench/src/kemb}
seconds=${2:-60}
[ -x "$kemb" ] || { echo "no program at $kemb (run make bench first)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$kemb" "$seconds"
fi

"$kemb" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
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
  'BEGIN { printf "idle window: %.4f %% of one core over %d s, %d wake-ups, %d threads (goal < 0.05 %%)\n", 100 * used / 1e9 / s, s, woken, threads }'
