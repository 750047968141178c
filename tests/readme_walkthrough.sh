#!/usr/bin/env bash
# The README's first model, replayed step by step from the scripts its
# pictures are made from (docs/guide/[0-9]-*.script, each step as the README
# words it), saves the very file the README lists under step 4.
# Usage: readme_walkthrough.sh PATH-TO-KEMB
set -uo pipefail

kemb=$(realpath "${1:?usage: readme_walkthrough.sh PATH-TO-KEMB}")
source_folder=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kemb-walkthrough-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The listing: the indented block that follows the step 4 paragraph.
awk '/^\*\*4\. Save\.\*\*/ { step = 1 }
     step && /^    / { print substr($0, 5); listed = 1; next }
     listed { exit }' "$source_folder/README.md" >listed.txt
[ -s listed.txt ] || { echo "FAIL: no listing under step 4 of README.md"; exit 1; }

cat "$source_folder"/docs/guide/[0-9]-*.script | "$kemb" --quiet --script - 2>/dev/null ||
    { echo "FAIL: the walkthrough's scripts did not run"; exit 1; }
[ -f first.kmb ] || { echo "FAIL: the walkthrough saved no first.kmb"; exit 1; }
tr -d '\r' <first.kmb >saved.txt
diff -u listed.txt saved.txt || { echo "FAIL: first.kmb is not the README's listing"; exit 1; }
echo "the walkthrough saves the README's listing of $(head -1 saved.txt | tr -d ' ') spheres"
