#!/bin/bash
# Installs the build into a scratch DESTDIR under /usr and checks what a desktop reads from it
# with the desktop's own tools: desktop-file-validate, appstreamcli, man; the icon's bitmaps by
# their size; the man page and the bash completion against every option the program's --help
# names. Usage: check-installed-files.sh BUILD_DIR PROGRAM
set -euo pipefail
build=$1
program=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; failed=1; }
failed=0

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
id=org.corvatune.Corvatune
desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
page=$usr/share/man/man1/corvatune.1.gz
completion=$usr/share/bash-completion/completions/corvatune

for file in bin/corvatune share/icons/hicolor/scalable/apps/$id.svg share/doc/corvatune/copyright \
            share/doc/corvatune/changelog.gz; do
  [ -f "$usr/$file" ] || fail "$file is not installed"
done
[ -x "$usr/bin/corvatune" ] || fail "bin/corvatune is not executable"
for size in 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png" 2>&1)"
done

echo "== desktop-file-validate"
desktop-file-validate "$desktop" || fail "desktop-file-validate found errors"
grep -qx "Icon=$id" "$desktop" && grep -qx "StartupWMClass=$id" "$desktop" || fail "the desktop file names another id"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli found errors"

echo "== man -l"
text=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>&1) || fail "man cannot render the page"
options=$("$program" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
  grep -qF -- "$option" <<<"$text" || fail "the man page lacks $option"
done
grep -qF "Corvatune.conf" <<<"$text" || fail "the man page does not describe the settings file"

echo "== bash completion"
complete_after() {  # the completions bash offers for the words "$@" (the last one being typed)
  bash -c 'source "$1"; shift; COMP_WORDS=(corvatune "$@"); COMP_CWORD=$#; _corvatune; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$@"
}
offered=$(complete_after --)
for option in $options; do
  grep -qx -- "$option" <<<"$offered" || fail "the completion does not offer $option"
done
[ "$(complete_after --headless --stress m | sort | tr '\n' ' ')" = "max medium " ] || fail "--stress values are not completed"
touch "$dest/take.wav"
(cd "$dest" && [ "$(complete_after --headless --record ta)" = "take.wav" ]) || fail "--record does not complete file names"

[ "$failed" = 0 ] && echo "installed files: all checks passed"
exit "$failed"
