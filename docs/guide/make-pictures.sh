#!/usr/bin/env bash
# Makes the README's pictures from their scripts: docs/screenshot.png; for
# the first model of the guide one picture per step, each the screen after
# that step's script and all before it; and for each tool of the guide
# (docs/guide/NAME.script, a name without a leading digit) the screen after
# its script alone.
# Usage: docs/guide/make-pictures.sh PATH-TO-KEMB [OUTPUT-FOLDER]
# (the output folder defaults to docs/; the tests make them in a temporary
# folder and compare them with these).
set -euo pipefail

kemb=$(realpath "${1:?usage: make-pictures.sh PATH-TO-KEMB [OUTPUT-FOLDER]}")
docs=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath "${2:-$docs}")
mkdir -p "$out/guide"
work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-pictures-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$kemb" --quiet --script "$docs/screenshot.script" --shot "$out/screenshot.png" 2>/dev/null
steps=()
for script in "$docs"/guide/[0-9]-*.script; do
    steps+=("$script")
    name=$(basename "$script" .script)
    cat "${steps[@]}" | "$kemb" --quiet --script - --shot "$out/guide/$name.png" 2>/dev/null
done
for script in "$docs"/guide/[a-z]*.script; do
    name=$(basename "$script" .script)
    "$kemb" --quiet --script "$script" --shot "$out/guide/$name.png" 2>/dev/null
done
