#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks, runs them and the whole program's CPU budget,
# and ends with one table of the headline figures against their goals.
# The build goes to build/bench (CORVATUNE_BENCH_DIR=DIR to change it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVATUNE_BENCH_DIR:-$root/build/bench}
"$root/scripts/install-deps.sh" run bench
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCORVATUNE_BUILD_TESTS=OFF -DCORVATUNE_BUILD_BENCH=ON
results="$build/results"
rm -rf "$results"
mkdir -p "$results"
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  "$exe" --benchmark_counters_tabular=true --benchmark_out="$results/$name.json" --benchmark_out_format=json ||
    echo "bench: $name failed" >&2
done
# The whole program's frame rate and CPU share in the full player, the mini player and paused.
CPU_BUDGET_TSV="$results/cpu-budget.tsv" "$root/bench/cpu-budget.sh" "$build" ||
  echo "cpu-budget: a state missed its budget" >&2
python3 "$root/bench/figures-table.py" "$results"
