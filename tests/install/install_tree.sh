#!/usr/bin/env bash
# The install tree in a temporary prefix: `cmake --install` puts the
# program, the menu entry, the icon, the manual page and the MIME type of
# model files in place; the desktop entry passes desktop-file-validate, the
# manual page renders under `man --warnings` without a warning, the MIME
# database built from the package maps *.kmb to Kemb's type, the mesh
# module is where the program finds it, the icon is a
# 128 x 128 picture with a see-through background, and the installed
# program answers --version with the version the manual names.
# Usage: install_tree.sh BUILD-FOLDER
set -uo pipefail

build=${1:?usage: install_tree.sh BUILD-FOLDER}

fail() {
    echo "FAIL: $*"
    exit 1
}
skip() {
    echo "skipped: $*"
    exit 0
}
for tool in desktop-file-validate man update-mime-database identify; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (make test installs it)"
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/kemb-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$prefix.log")"
rm -f "$prefix.log"

for file in bin/kemb share/applications/kemb.desktop share/icons/hicolor/128x128/apps/kemb.png \
    share/icons/hicolor/128x128/mimetypes/application-x-kemb-model.png \
    share/man/man1/kemb.1 share/mime/packages/kemb.xml; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/kemb" ] || fail "bin/kemb is not executable"

# The menu entry.
report=$(desktop-file-validate "$prefix/share/applications/kemb.desktop" 2>&1) ||
    fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
grep -qx 'Exec=kemb --own-folder %f' "$prefix/share/applications/kemb.desktop" ||
    fail "the entry does not start kemb in its own folder with the file"
grep -qx 'MimeType=application/x-kemb-model;' "$prefix/share/applications/kemb.desktop" ||
    fail "the entry does not open model files"

# The manual page, with every section a user looks for.
warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/kemb.1" 2>&1 >"$prefix/man.txt") ||
    fail "man could not render kemb.1: $warnings"
[ -z "$warnings" ] || fail "man --warnings: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES SCRIPTS; do
    grep -q "^$section" "$prefix/man.txt" || fail "the manual has no $section section"
done
for option in --script --shot --text --record --no-mouse --scale --quiet --own-folder --help --version; do
    grep -q -- "$option" "$prefix/man.txt" || fail "the manual does not describe $option"
done

# The version the program and its manual give.
version=$("$prefix/bin/kemb" --version) || fail "kemb --version failed"
grep -q "Kemb ${version#kemb }" "$prefix/man.txt" || fail "the manual does not name $version"

# The mesh module, found by the installed program where it was put.
module=$(find "$prefix" -name kemb-mesh.so)
[ -n "$module" ] || fail "the mesh module is not installed"
case $module in "$prefix"/lib*/kemb/kemb-mesh.so) ;; *) fail "the mesh module is at $module" ;; esac
printf ' 1 \r\n1,2,3,.5,0\r\n' >"$prefix/one.kmb"
"$prefix/bin/kemb" convert --report "$prefix/one.kmb" "$prefix/one.stl" >/dev/null 2>"$prefix/mesh.log" ||
    fail "the installed program cannot mesh: $(cat "$prefix/mesh.log")"

# The MIME type.
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
grep -qx 'application/x-kemb-model:\*\.kmb' "$prefix/share/mime/globs" ||
    fail "*.kmb is not the Kemb model type: $(cat "$prefix/share/mime/globs" 2>&1)"
grep -qx 'application/x-kemb-model:application-x-kemb-model' "$prefix/share/mime/icons" ||
    fail "the Kemb model type has no icon: $(cat "$prefix/share/mime/icons" 2>&1)"

# The icon: drawn, with a see-through background.
read -r size channels opaque < <(identify -format '%wx%h %[channels] %[opaque]\n' \
    "$prefix/share/icons/hicolor/128x128/apps/kemb.png")
[ "$size" = 128x128 ] || fail "the icon is $size"
case $channels in *a*) ;; *) fail "the icon has no alpha channel ($channels)" ;; esac
[ "$opaque" = false ] || [ "$opaque" = False ] || fail "the icon has no see-through pixels"
covered=$(convert "$prefix/share/icons/hicolor/128x128/apps/kemb.png" -alpha extract -format '%[fx:mean]' info:)
awk -v c="$covered" 'BEGIN { exit !(c > 0.2 && c < 0.8) }' || fail "the icon covers $covered of its square"
echo "install tree: passed"
