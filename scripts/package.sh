#!/usr/bin/env bash
# Builds the Debian package into build/package/ (corvatune_VERSION_ARCH.deb, its library
# dependencies found by dpkg-shlibdeps). Usage: scripts/package.sh [BUILD_DIR]
# Without BUILD_DIR it builds the optimised program in build/release (as run.sh does); with one it
# packages that build as it is, after bringing it up to date.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" package
if [ $# -eq 0 ]; then
  dir=$root/build/release
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVATUNE_BUILD_TESTS=OFF
else
  dir=$(cd "$1" && pwd)
  cmake --build "$dir" --target corvatune corvatune_desktop_files
fi
out=$root/build/package
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
mkdir -p "$out"
(cd "$dir" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out/corvatune_${version}_$(dpkg --print-architecture).deb"
