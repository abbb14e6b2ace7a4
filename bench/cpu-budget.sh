#!/usr/bin/env bash
# Runs the real program under a private X server (software rendering) while the music plays into
# a private PulseAudio null sink, for a while in each of three states, and prints the frames it
# painted per second and its CPU share of one core (all its threads), against the budget:
#   full player playing at 1280 x 800: at least 50 frames/s and at most 15 % of one core
#   mini player playing:               at most 5 %
#   paused with the window minimised:  at most 0.5 %
# Usage: bench/cpu-budget.sh [BUILD_DIR]   (SECONDS=30 by default, WARMUP=5)
# With CPU_BUDGET_TSV=FILE it also writes one tab-separated line per state to FILE:
#   state, frames/s, CPU %, minimum frames/s (0: none), maximum CPU %
# Exits non-zero when a state misses its budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
seconds=${SECONDS_PER_STATE:-30}
warmup=${WARMUP:-5}
program="$build/src/corvatune"
[ -x "$program" ] || { echo "cpu-budget: $program not built" >&2; exit 2; }
work=$(mktemp -d)
source "$root/scripts/x-session.sh"
start_x_session "$work"
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
last_frames() { awk '/^frames /{n=$2} END{print n+0}' "$1"; }

failed=0
tsv=${CPU_BUDGET_TSV:-}
[ -z "$tsv" ] || : >"$tsv"
# name : start state : minimum frames/s (0: none) : maximum CPU percent
states=(
  "full player, playing:playing:50:15"
  "mini player, playing:playing,mini:0:5"
  "paused, minimised:minimized:0:0.5"
)
printf '%-24s %10s %10s   %s\n' state frames/s "CPU %" budget
for entry in "${states[@]}"; do
  IFS=: read -r name state min_fps max_cpu <<<"$entry"
  rm -rf "$XDG_CONFIG_HOME/Corvatune"
  log="$work/frames.log"
  CORVATUNE_FRAME_STATS=1 CORVATUNE_START_STATE=$state "$program" >/dev/null 2>"$log" &
  pid=$!
  sleep "$warmup"
  f0=$(last_frames "$log"); c0=$(cpu_ticks "$pid"); t0=$(date +%s.%N)
  sleep "$seconds"
  f1=$(last_frames "$log"); c1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  read -r fps cpu verdict < <(awk -v f0="$f0" -v f1="$f1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" \
      -v hz="$ticks_per_second" -v minfps="$min_fps" -v maxcpu="$max_cpu" 'BEGIN {
        span = t1 - t0; fps = (f1 - f0) / span; cpu = 100 * (c1 - c0) / hz / span;
        ok = (cpu <= maxcpu) && (minfps == 0 || fps >= minfps);
        printf "%.1f %.2f %s\n", fps, cpu, ok ? "ok" : "MISSED" }')
  budget="<= ${max_cpu} %"; [ "$min_fps" != 0 ] && budget=">= ${min_fps} frames/s, $budget"
  printf '%-24s %10s %10s   %s  %s\n' "$name" "$fps" "$cpu" "$budget" "$verdict"
  [ -z "$tsv" ] || printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$fps" "$cpu" "$min_fps" "$max_cpu" >>"$tsv"
  [ "$verdict" = ok ] || failed=1
done
rm -rf "$work"
exit "$failed"
