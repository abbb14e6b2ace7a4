#!/usr/bin/env bash
# Installs what is missing, builds Corvatune and starts it. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DCORVATUNE_BUILD_TESTS=OFF
program="$root/build/release/src/corvatune"
# With arguments the program does what they say. Without, it opens the window where there is a
# display and otherwise plays headless (recording to a file when there is no audio output).
if [ $# -gt 0 ]; then
  exec "$program" "$@"
elif [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  echo "Display found: opening the Corvatune window."
  exec "$program"
else
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): running corvatune --headless; Ctrl+C stops."
  exec "$program" --headless
fi
