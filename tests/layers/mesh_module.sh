#!/usr/bin/env bash
# The program starts without the mesh libraries: it needs none of OpenVDB,
# TBB or Assimp, and opens kemb-mesh.so only for a mesh. A program
# without its module still writes the text formats, and refuses a mesh
# with the reason and status 1, writing nothing.
# Usage: mesh_module.sh KEMB-BINARY
set -uo pipefail

kemb=${1:?usage: mesh_module.sh KEMB-BINARY}
fail() {
    echo "FAIL: $*"
    exit 1
}

needed=$(readelf -d "$kemb" | grep NEEDED) || fail "readelf found no libraries in $kemb"
if grep -Ei 'openvdb|assimp|tbb|embree|imath' <<<"$needed"; then
    fail "the program links the libraries of a module"
fi

folder=$(mktemp -d "${TMPDIR:-/tmp}/kemb-module-XXXXXX")
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/bin"
cp "$kemb" "$folder/bin/kemb"
printf ' 2 \r\n1,2,3,.5,0\r\n2,2,3,.5,1\r\n' >"$folder/m.kmb"
cd "$folder" || fail "no folder"

bin/kemb convert m.kmb m.ctds || fail "a text format needs the mesh module"
[ -s m.ctds ] || fail "no CTDS file written"

for module in none empty; do
    [ $module = empty ] && : >bin/kemb-mesh.so
    bin/kemb convert m.kmb m.stl 2>errors
    status=$?
    [ $status = 1 ] || fail "$module module: status $status"
    [ ! -e m.stl ] || fail "$module module: a file was written"
    case $module in
    none) expected="kemb: cannot load the mesh module: there is no kemb-mesh.so in $folder/lib/kemb or $folder/bin" ;;
    empty) expected="kemb: cannot load the mesh module: $folder/bin/kemb-mesh.so: file too short" ;;
    esac
    [ "$(cat errors)" = "$expected" ] || fail "$module module: $(cat errors)"
done
echo "mesh module: passed"
