#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over every source file of src/
# and tests/ (and the headers of both that they include), in parallel, from
# the compile commands of a configured build folder:
#   scripts/tidy.sh [BUILD_FOLDER]     (default build/debug; `make tidy`)
# on as many processes as there are cores, or KEMB_TIDY_JOBS.
# Prints each finding once and exits 1 when there is any. Compiler warnings
# are the build's business (-Wall -Wextra -Werror); a file that clang cannot
# compile is a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/debug}
commands=$build/compile_commands.json
if [ ! -f "$commands" ]; then
    echo "tidy: no $commands; configure first (cmake --preset debug)" >&2
    exit 2
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
    echo "tidy: clang-tidy is not installed (scripts/install-deps.sh tidy installs it)" >&2
    exit 2
fi

# The sources the build compiles, those of src/ and tests/ only.
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$commands" | sed 's/.*"\([^"]*\)"$/\1/' |
    grep -E "^$root/(src|tests)/" | sort -u)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
printf '%s\n' "${files[@]}" |
    xargs -P "${KEMB_TIDY_JOBS:-$(nproc)}" -n 2 "$tidy" -p "$build" --quiet --extra-arg=-w \
        --header-filter="^$root/(src|tests)/" >"$log" 2>/dev/null || true
# A finding is one "file:line:column: warning|error: ..." line, with the
# lines of its context after it; each is shown once, however many files
# include its header.
findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' "$log" | sort -u || true)
if [ -n "$findings" ]; then
    echo "$findings" | sed "s|^$root/||"
    echo "tidy: $(echo "$findings" | wc -l) findings in ${#files[@]} files" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files, no findings"
