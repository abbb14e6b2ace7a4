#!/usr/bin/env bash
# Runs the real program under a private X server while the music plays into a private PulseAudio
# null sink, for a while in each state, and prints the frames it painted per second and its CPU
# share of one core (all its threads), against the budget:
#   headless player (the engine alone):         at most 3 %
#   software path, full player at 1280 x 800:   at least 55 frames/s and at most 45 % of one core
#     the same at two pixels per point:         at least 55 frames/s and at most 1.5 × that share
#   software path, mini player playing:         at most 10 %
#   paused with the window minimised:           at most 0.5 %
#   paused with the window unmapped (unseen):   at most 0.5 %
#   paused after playing, unmapped:             at most 0.3 % (measured once the echoes have died
#                                               away and the sound-server stream sleeps)
#   playing with the window unmapped:           no more than the headless player (+0.5 for noise)
#   GPU path, full player:                      at most 1.7 ms of CPU per frame (2.0 at two pixels
#                                               per point)
#   GPU path, mini player:                      at most 0.8 ms of CPU per frame
# The GPU path is simulated here with Mesa's llvmpipe, forced: its figure is the CPU time of every
# thread of the program except the driver's rasteriser threads (llvmpipe-N), whose work a GPU
# takes over, per frame painted: an upper bound, as the calling thread also does the vertex work
# and binning that a GPU would do.
# Each state's share is also shown as a multiple of the headless player's, and for the full player
# the milliseconds each layer of a frame took (CORVATUNE_FRAME_STATS), averaged over the run.
# Usage: bench/cpu-budget.sh [BUILD_DIR] [software|gpu|both]   (both by default;
#   SECONDS_PER_STATE=30 by default, WARMUP=5; ONLY_STATES=REGEX measures the states whose
#   names match, the headless player always, as the other states are judged against it)
# With CPU_BUDGET_TSV=FILE it also writes one tab-separated line per state to FILE:
#   state, frames/s, CPU %, minimum frames/s (0: none), maximum CPU %
# Exits non-zero when a state misses its budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
renderers=${2:-both}
case "$renderers" in
  software|gpu|both) ;;
  *) echo "cpu-budget: the renderer is software, gpu or both, not '$renderers'" >&2; exit 2 ;;
esac
seconds=${SECONDS_PER_STATE:-30}
warmup=${WARMUP:-5}
program="$build/src/corvatune"
[ -x "$program" ] || { echo "cpu-budget: $program not built" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "cpu-budget: xdotool is needed (scripts/install-deps.sh bench)" >&2; exit 2; }
work=$(mktemp -d)
source "$root/scripts/x-session.sh"
# Room for the window at two pixels per point.
X_SCREEN=2560x1600 start_x_session "$work"
ticks_per_second=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The CPU ticks of the program's threads but the OpenGL driver's rasteriser threads (llvmpipe-N).
# A thread that ended took its ticks along; the driver's threads live as long as the window.
cpu_ticks_but_rasteriser() {
  local task total=0
  for task in /proc/"$1"/task/*; do
    [[ $(cat "$task/comm" 2>/dev/null) == llvmpipe-* ]] && continue
    total=$((total + $(awk '{print $14 + $15}' "$task/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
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
# name : how it runs : minimum frames/s (0: none) : maximum CPU percent ("headless": the headless
#   share, "1.5×": one and a half times the software full player's) or, with "ms", CPU milliseconds
#   per frame but the rasteriser's : seconds before measuring (WARMUP when empty) : renderer :
#   pixels per point
software_states=(
  "full player, playing:playing:55:45::software:1"
  "full player, playing, 2×:playing:55:1.5×::software:2"
  "mini player, playing:playing,mini:0:10::software:1"
)
gpu_states=(
  "GPU full player, playing:playing:0:1.7ms::gpu:1"
  "GPU full player, playing, 2×:playing:0:2.0ms::gpu:2"
  "GPU mini player, playing:playing,mini:0:0.8ms::gpu:1"
)
states=("headless player:headless:0:3")
[ "$renderers" = gpu ] || states+=("${software_states[@]}")
[ "$renderers" = software ] || states+=("${gpu_states[@]}")
states+=(
  "paused, minimised:minimized:0:0.5"
  "paused, unexposed:unmapped:0:0.5"
  "paused after playing, unexposed:paused,unmapped:0:0.3:12"
  "playing, unexposed:playing,unmapped:0:headless"
)
full_software_cpu=
printf '%-32s %10s %10s %10s   %s\n' state frames/s "CPU %" "× headless" budget
for entry in "${states[@]}"; do
  IFS=: read -r name state min_fps max_cpu settle renderer scale <<<"$entry"
  [ "$state" = headless ] || [[ $name =~ ${ONLY_STATES:-.} ]] || continue
  rm -rf "$XDG_CONFIG_HOME/Corvatune"
  log="$work/frames.log"
  if [ "$state" = headless ]; then
    "$program" --headless >/dev/null 2>"$log" &
  else
    CORVATUNE_FRAME_STATS=1 CORVATUNE_START_STATE=${state//unmapped/} CORVATUNE_RENDERER=${renderer:-software} \
      QT_SCALE_FACTOR=${scale:-1} "$program" >/dev/null 2>"$log" &
  fi
  pid=$!
  [[ $state == *unmapped* ]] && unmap_window
  sleep "${settle:-$warmup}"
  f0=$(last_frames "$log"); c0=$(cpu_ticks "$pid"); g0=$(cpu_ticks_but_rasteriser "$pid"); t0=$(date +%s.%N)
  l0=$(wc -l <"$log")
  sleep "$seconds"
  f1=$(last_frames "$log"); c1=$(cpu_ticks "$pid"); g1=$(cpu_ticks_but_rasteriser "$pid"); t1=$(date +%s.%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  if [[ $max_cpu == *ms ]]; then
    # The GPU path's budget: CPU per frame, the rasteriser's threads left out.
    read -r fps cpu ms verdict < <(awk -v f0="$f0" -v f1="$f1" -v c0="$c0" -v c1="$c1" -v g0="$g0" -v g1="$g1" \
        -v t0="$t0" -v t1="$t1" -v hz="$ticks_per_second" -v maxms="${max_cpu%ms}" 'BEGIN {
          span = t1 - t0; frames = f1 - f0; fps = frames / span; cpu = 100 * (c1 - c0) / hz / span;
          ms = frames > 0 ? 1000 * (g1 - g0) / hz / frames : 0;
          printf "%.1f %.2f %.2f %s\n", fps, cpu, ms, (frames > 0 && ms <= maxms ? "ok" : "MISSED") }')
    printf '%-32s %10s %10s %10s   %s  %s\n' "$name" "$fps" "$cpu" "-" \
      "<= ${max_cpu%ms} ms of CPU per frame but the rasteriser's: $ms ms" "$verdict"
    layer_averages "$log" "$l0"
    [ -z "$tsv" ] || printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$fps" "$ms" "$min_fps" "${max_cpu%ms}" >>"$tsv"
    [ "$verdict" = ok ] || failed=1
    continue
  fi
  [ "$max_cpu" = headless ] && max_cpu=$(awk -v h="$headless_cpu" 'BEGIN{printf "%.2f", h + 0.5}')
  [ "$max_cpu" = 1.5× ] && max_cpu=$(awk -v f="${full_software_cpu:-0}" 'BEGIN{printf "%.2f", 1.5 * f}')
  read -r fps cpu ratio verdict < <(awk -v f0="$f0" -v f1="$f1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" \
      -v hz="$ticks_per_second" -v minfps="$min_fps" -v maxcpu="$max_cpu" -v headless="${headless_cpu:-0}" 'BEGIN {
        span = t1 - t0; fps = (f1 - f0) / span; cpu = 100 * (c1 - c0) / hz / span;
        ok = (cpu <= maxcpu) && (minfps == 0 || fps >= minfps);
        printf "%.1f %.2f %s %s\n", fps, cpu, (headless > 0 ? sprintf("%.1f", cpu / headless) : "-"), (ok ? "ok" : "MISSED") }')
  [ "$state" = headless ] && headless_cpu=$cpu
  [ "$name" = "full player, playing" ] && full_software_cpu=$cpu
  budget="<= ${max_cpu} %"; [ "$min_fps" != 0 ] && budget=">= ${min_fps} frames/s, $budget"
  printf '%-32s %10s %10s %10s   %s  %s\n' "$name" "$fps" "$cpu" "$ratio" "$budget" "$verdict"
  [ "$state" = playing ] && layer_averages "$log" "$l0"
  [ -z "$tsv" ] || printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$fps" "$cpu" "$min_fps" "$max_cpu" >>"$tsv"
  [ "$verdict" = ok ] || failed=1
done
rm -rf "$work"
exit "$failed"
