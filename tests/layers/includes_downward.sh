#!/bin/bash
# Every #include "folder/..." in src/ names the file's own folder or one of
# the layers below it. The link checks catch calls into a layer above; this
# catches the includes that use only its types or inline code.
# Usage: includes_downward.sh SRC_DIR LAYERS_FILE
# LAYERS_FILE has one line per folder: "folder: lower1 lower2 ...".
set -u
src=$1
layers=$2
status=0
folders=" $(cut -d: -f1 "$layers" | tr '\n' ' ') "
while IFS=: read -r folder lower; do
    [ -n "$folder" ] || continue
    allowed=" $folder $lower "
    for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
        [ -e "$file" ] || continue
        while IFS= read -r line; do
            number=${line%%:*}
            target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_]*\)\/.*/\1/p' <<<"${line#*:}")
            [ -n "$target" ] || continue
            if [[ "$folders" == *" $target "* && "$allowed" != *" $target "* ]]; then
                echo "${file#$src/}:$number: includes $target, a layer above $folder"
                status=1
            fi
        done < <(grep -n '#[[:space:]]*include[[:space:]]*"' "$file")
    done
done <"$layers"
[ $status -eq 0 ] && echo "every include of src/ points downward"
exit $status
