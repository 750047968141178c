#!/usr/bin/env bash
# Runs every fuzz target for a bounded time: ./fuzz/run.sh BUILD_DIR SECONDS.
# Each target starts from its seed corpus in fuzz/corpus/<target> and keeps
# what it finds in BUILD_DIR/fuzz-corpus/<target>, so that later runs go on
# from there; a crash leaves its input in BUILD_DIR/fuzz-artifacts and makes
# the script fail. The figures of each run (executions, time) are printed.
set -euo pipefail
build=${1:?build directory}
seconds=${2:-20}
# The targets work in a temporary folder of their own, so every path handed
# to them is absolute.
mkdir -p "$build"
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
status=0
for target in model_file answers script convert; do
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  dict=()
  [ -f "$here/$target.dict" ] && dict=(-dict="$here/$target.dict")
  # convert reads model files: the model file's pieces serve it too.
  [ "$target" = convert ] && dict=(-dict="$here/model_file.dict")
  log="$build/fuzz-$target.log"
  echo "fuzz_$target: ${seconds} s"
  if ! timeout $((seconds + 120)) "$build/fuzz/fuzz_$target" -max_total_time="$seconds" \
      -timeout=30 -rss_limit_mb=4096 -max_len=4096 -close_fd_mask=3 \
      -artifact_prefix="$artifacts" "${dict[@]}" "$corpus" "$here/corpus/$target" >"$log" 2>&1; then
    status=1
    echo "fuzz_$target FAILED; its input is in $artifacts, the report in $log" >&2
    grep -E "kemb fuzz:|ERROR:|SUMMARY:" "$log" >&2 || tail -20 "$log" >&2
  fi
  grep -E "^Done [0-9]+ runs" "$log" || true
done
exit $status
