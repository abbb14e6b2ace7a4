#!/usr/bin/env bash
# Runs the real program under a private X server (software rendering) while the music plays into
# a private PulseAudio null sink, for a while in each state, and prints the frames it painted per
# second and its CPU share of one core (all its threads), against the budget:
#   headless player (the engine alone):         at most 3 %
#   full player playing at 1280 x 800:          at least 55 frames/s and at most 30 % of one core
#   mini player playing:                        at most 8 %
#   paused with the window minimised:           at most 0.5 %
#   paused with the window unmapped (unseen):   at most 0.5 %
#   paused after playing, unmapped:             at most 0.3 % (measured once the echoes have died
#                                               away and the sound-server stream sleeps)
#   playing with the window unmapped:           no more than the headless player (+0.5 for noise)
# Each state's share is also shown as a multiple of the headless player's, and for the full player
# the milliseconds each layer of a frame took (CORVATUNE_FRAME_STATS), averaged over the run.
# Usage: bench/cpu-budget.sh [BUILD_DIR]   (SECONDS_PER_STATE=30 by default, WARMUP=5)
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
command -v xdotool >/dev/null || { echo "cpu-budget: xdotool is needed (scripts/install-deps.sh bench)" >&2; exit 2; }
work=$(mktemp -d)
source "$root/scripts/x-session.sh"
start_x_session "$work"
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
last_frames() { awk '/^frames /{n=$2} END{print n+0}' "$1"; }
# The average of each layer's milliseconds over the "layers" lines from line $2 on.
layer_averages() {
  awk -v from="$2" 'NR > from && /^layers /{n++; for (i = 3; i <= NF; i++) {split($i, kv, "="); sum[kv[1]] += kv[2]; order[i] = kv[1]}}
    END{if (n) {line = "  layers, ms per frame:"; for (i = 3; i in order; i++) line = line sprintf(" %s %.2f", order[i], sum[order[i]] / n); print line}}' "$1"
}
unmap_window() {
  local id
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name '^Corvatune$' 2>/dev/null | head -n 1) && [ -n "$id" ] && break
    sleep 0.1
  done
  xdotool windowunmap "$id"
}

failed=0
headless_cpu=
tsv=${CPU_BUDGET_TSV:-}
[ -z "$tsv" ] || : >"$tsv"
# name : how it runs : minimum frames/s (0: none) : maximum CPU percent ("headless": the headless share)
#   [: seconds before measuring, WARMUP when not given]
states=(
  "headless player:headless:0:3"
  "full player, playing:playing:55:30"
  "mini player, playing:playing,mini:0:8"
  "paused, minimised:minimized:0:0.5"
  "paused, unexposed:unmapped:0:0.5"
  "paused after playing, unexposed:paused,unmapped:0:0.3:12"
  "playing, unexposed:playing,unmapped:0:headless"
)
printf '%-32s %10s %10s %10s   %s\n' state frames/s "CPU %" "× headless" budget
for entry in "${states[@]}"; do
  IFS=: read -r name state min_fps max_cpu settle <<<"$entry"
  rm -rf "$XDG_CONFIG_HOME/Corvatune"
  log="$work/frames.log"
  if [ "$state" = headless ]; then
    "$program" --headless >/dev/null 2>"$log" &
  else
    CORVATUNE_FRAME_STATS=1 CORVATUNE_START_STATE=${state//unmapped/} "$program" >/dev/null 2>"$log" &
  fi
  pid=$!
  [[ $state == *unmapped* ]] && unmap_window
  sleep "${settle:-$warmup}"
  f0=$(last_frames "$log"); c0=$(cpu_ticks "$pid"); t0=$(date +%s.%N); l0=$(wc -l <"$log")
  sleep "$seconds"
  f1=$(last_frames "$log"); c1=$(cpu_ticks "$pid"); t1=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  [ "$max_cpu" = headless ] && max_cpu=$(awk -v h="$headless_cpu" 'BEGIN{printf "%.2f", h + 0.5}')
  read -r fps cpu ratio verdict < <(awk -v f0="$f0" -v f1="$f1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" \
      -v hz="$ticks_per_second" -v minfps="$min_fps" -v maxcpu="$max_cpu" -v headless="${headless_cpu:-0}" 'BEGIN {
        span = t1 - t0; fps = (f1 - f0) / span; cpu = 100 * (c1 - c0) / hz / span;
        ok = (cpu <= maxcpu) && (minfps == 0 || fps >= minfps);
        printf "%.1f %.2f %s %s\n", fps, cpu, (headless > 0 ? sprintf("%.1f", cpu / headless) : "-"), (ok ? "ok" : "MISSED") }')
  [ "$state" = headless ] && headless_cpu=$cpu
  budget="<= ${max_cpu} %"; [ "$min_fps" != 0 ] && budget=">= ${min_fps} frames/s, $budget"
  printf '%-32s %10s %10s %10s   %s  %s\n' "$name" "$fps" "$cpu" "$ratio" "$budget" "$verdict"
  [ "$state" = playing ] && layer_averages "$log" "$l0"
  [ -z "$tsv" ] || printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$fps" "$cpu" "$min_fps" "$max_cpu" >>"$tsv"
  [ "$verdict" = ok ] || failed=1
done
rm -rf "$work"
exit "$failed"
