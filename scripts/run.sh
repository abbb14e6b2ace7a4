#!/usr/bin/env bash
# Installs what is missing, builds Corvatune and starts it. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DCORVATUNE_BUILD_TESTS=OFF
exec "$root/build/release/src/corvatune" "$@"
