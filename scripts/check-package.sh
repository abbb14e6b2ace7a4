#!/usr/bin/env bash
# Checks the Debian package as a user meets it: lintian on it, then `apt-get install ./…deb`, the
# installed program's --version and --export-sound, and a purge of the package and of every
# package its installation brought along, so that the machine's packages are as they were.
# It changes the machine while it runs, so it runs only under CI=true (scripts/test.sh does).
# Usage: CI=true scripts/check-package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
if [ "${CI:-}" != true ]; then
  echo "check-package: installs and purges a package on this machine; it runs under CI=true only" >&2
  exit 2
fi
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
# Every installed package with its version: an upgrade pulled in by the install counts as a change.
installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' | awk '$1 == "ii" {print $2, $3}' | sort; }
if dpkg-query -W -f='${Status}' corvatune 2>/dev/null | grep -q 'install ok installed'; then
  echo "check-package: corvatune is installed on this machine already; not touching it" >&2
  exit 2
fi

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info "$deb"

echo "== apt-get install, run, purge"
work=$(mktemp -d)
installed >"$work/before"
restore() {
  local status=$?
  installed >"$work/after"
  mapfile -t added < <(comm -13 <(cut -d' ' -f1 "$work/before") <(cut -d' ' -f1 "$work/after"))
  if [ ${#added[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq "${added[@]}" >/dev/null
  fi
  installed >"$work/after"
  if ! cmp -s "$work/before" "$work/after"; then
    echo "check-package: the machine's packages differ from before:" >&2
    diff "$work/before" "$work/after" >&2 || true
    status=1
  fi
  rm -rf "$work"
  exit "$status"
}
trap restore EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
/usr/bin/corvatune --version
/usr/bin/corvatune --export-sound kick "$work/kick.wav"
[ "$(stat -c %s "$work/kick.wav")" -gt 1000 ] || { echo "check-package: the kick is empty" >&2; exit 1; }
[ -f /usr/share/applications/org.corvatune.Corvatune.desktop ] || { echo "check-package: no desktop file" >&2; exit 1; }
echo "package: installed, ran and purged"
