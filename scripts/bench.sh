#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks and prints their figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" run bench
"$root/scripts/build.sh" "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DCORVATUNE_BUILD_TESTS=OFF -DCORVATUNE_BUILD_BENCH=ON
for exe in "$root"/build/bench/bench/bench_*; do
  [ -x "$exe" ] || continue
  "$exe" --benchmark_counters_tabular=true
done
# The whole program's frame rate and CPU share in the full player, the mini player and paused.
"$root/bench/cpu-budget.sh" "$root/build/bench" || echo "cpu-budget: a state missed its budget" >&2
