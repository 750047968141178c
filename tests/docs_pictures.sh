#!/usr/bin/env bash
# The README's pictures are what their scripts make: docs/guide/make-pictures.sh
# runs into a temporary folder and every picture must equal the one in docs/
# pixel for pixel.
# Usage: docs_pictures.sh PATH-TO-KEMB
set -uo pipefail

kemb=${1:?usage: docs_pictures.sh PATH-TO-KEMB}
docs=$(cd "$(dirname "$0")/../docs" && pwd)
command -v compare >/dev/null 2>&1 || { echo "skipped: ImageMagick is not installed"; exit 0; }

out=$(mktemp -d "${TMPDIR:-/tmp}/kemb-docs-XXXXXX")
trap 'rm -rf "$out"' EXIT
bash "$docs/guide/make-pictures.sh" "$kemb" "$out" || { echo "FAIL: make-pictures.sh failed"; exit 1; }
count=0
for made in "$out"/*.png "$out"/guide/*.png; do
    kept="$docs/${made#"$out"/}"
    [ -f "$kept" ] || { echo "FAIL: ${made#"$out"/} is made but not in docs/"; exit 1; }
    differing=$(compare -metric AE "$made" "$kept" null: 2>&1)
    [ "$differing" = 0 ] || {
        echo "FAIL: ${made#"$out"/}: $differing pixels differ; run docs/guide/make-pictures.sh"
        exit 1
    }
    grep -qF "(docs/${made#"$out"/})" "$docs/../README.md" ||
        { echo "FAIL: ${made#"$out"/} is made but README.md does not show it"; exit 1; }
    count=$((count + 1))
done
[ "$count" -ge 5 ] || { echo "FAIL: only $count pictures made"; exit 1; }
echo "the README's $count pictures are what their scripts make"
