#!/bin/bash
# Only src/model writes the sphere store. Every other folder sees it as the
# constant `model`: a write there does not compile (checked here on a small
# file, beside the same file reading the store, which must compile), and no
# file outside src/model reaches the writable store by its header, its
# names or a cast that takes the constant away.
# Usage: store_writers.sh SRC_DIR CXX
set -u
src=$1
cxx=$2
status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/store_use.cpp" <<'CPP'
#include "model/model.h"
float useStore() {
#ifdef WRITE_THE_STORE
    model.nextSlot = 2.0f;
#endif
    return model.sphereX[1] + model.nextSlot;
}
CPP
if ! "$cxx" -std=c++20 -fsyntax-only -I"$src" "$work/store_use.cpp" 2>"$work/read.log"; then
    echo "reading the store outside src/model does not compile:"
    cat "$work/read.log"
    status=1
fi
if "$cxx" -std=c++20 -fsyntax-only -DWRITE_THE_STORE -I"$src" "$work/store_use.cpp" \
    2>"$work/write.log"; then
    echo "a write to the store outside src/model compiles: model is not read-only there"
    status=1
elif ! grep -qi "read-only\|const" "$work/write.log"; then
    echo "a write to the store outside src/model fails for another reason:"
    cat "$work/write.log"
    status=1
fi

while IFS= read -r hit; do
    echo "$hit: reaches the writable store outside src/model"
    status=1
done < <(grep -rnE 'model/live_store\.h|liveStore|noteLiveStoreWritten|const_cast<[^>]*ModelState' \
    --include='*.cpp' --include='*.h' "$src" | grep -v "^$src/model/")

[ $status -eq 0 ] && echo "only src/model writes the store"
exit $status
