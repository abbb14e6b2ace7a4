#!/usr/bin/env bash
# Starts the real program under a private X server in each of a few states and writes one PNG
# per state. Usage: scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR] [RENDERER]
#   BUILD_DIR defaults to build/default (built if missing); OUTPUT_DIR to build/screenshots;
#   RENDERER (gpu or software) forces that renderer, else the program chooses as it would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
out=${2:-$root/build/screenshots}
renderer=${3:-}
case "$renderer" in
  ""|gpu|software) ;;
  *) echo "screenshots: the renderer is gpu or software, not '$renderer'" >&2; exit 2 ;;
esac
[ -x "$build/src/corvatune" ] || "$root/scripts/build.sh" "$build" >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
source "$root/scripts/x-session.sh"
start_x_session "$work"

# name : start state : seconds to let it settle before the picture
states=(
  "full-stopped::2"
  "full-playing:playing:5"
  "full-settings:playing,settings:5"
  "mini:playing,mini:5"
  "mini-hovered:playing,mini,hovered:5"
  "alert:alert:2"
)
for entry in "${states[@]}"; do
  IFS=: read -r name state wait <<<"$entry"
  rm -rf "$XDG_CONFIG_HOME/Corvatune"  # every state starts from the default settings
  env CORVATUNE_START_STATE="$state" ${renderer:+CORVATUNE_RENDERER=$renderer} "$build/src/corvatune" >/dev/null 2>&1 &
  pid=$!
  sleep "$wait"
  /usr/bin/import -window root "$out/$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$out/$name.png"
done
rm -rf "$work"
