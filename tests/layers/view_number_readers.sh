#!/bin/bash
# The views are data: only the axis table's own code (src/views/geometry.cpp
# and its header) reads the view number. Every other routine asks the table
# through currentView(), so no file may name viewNumber, and the table's
# code itself neither switches on it nor compares it with a view.
# Usage: view_number_readers.sh SRC_DIR
set -u
src=$1
status=0
while IFS= read -r hit; do
    echo "$hit: reads the view number outside the axis table"
    status=1
done < <(grep -rn 'viewNumber' --include='*.cpp' --include='*.h' "$src" |
    grep -v "^$src/views/geometry\.cpp:\|^$src/views/views\.h:")
while IFS= read -r hit; do
    echo "$hit: decides by the view number instead of by the axis table"
    status=1
done < <(grep -nE 'switch *\(.*viewNumber|viewNumber *[!=]= *[0-9]' \
    "$src/views/geometry.cpp" "$src/views/views.h")
[ $status -eq 0 ] && echo "only the axis table reads the view number"
exit $status
