#!/usr/bin/env bash
# The processor time an idle Kemb window takes: the program is started in a
# window under a virtual X server, left alone for a moment to settle, and
# its user and system time read from /proc over the next SECONDS seconds.
# Usage: bench/idle_cpu.sh [KEMB_BINARY] [SECONDS]
set -euo pipefail

kemb=${1:-build/bench/src/kemb}
seconds=${2:-10}
[ -x "$kemb" ] || { echo "no program at $kemb (run make bench first)" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$kemb" "$seconds"
fi

"$kemb" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
awk -v used=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle window: %.2f %% of one core over %d s (goal < 2 %%)\n", 100 * used / hz / s, s }'
