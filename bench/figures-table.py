#!/usr/bin/env python3
"""Prints one table of the headline figures against their goals.

Usage: figures-table.py RESULTS_DIR
RESULTS_DIR holds one Google Benchmark JSON file per benchmark program (bench_NAME.json) and
cpu-budget.tsv, the machine-readable lines of bench/cpu-budget.sh. A figure that is missing (a
program that failed or was not built) shows as "-" and counts as missed.
"""

import json
import pathlib
import sys

# What each row shows: (what, program, benchmark name, figure, unit, comparison, goal).
# The figure is a counter of the benchmark, or "cpu_time" (per iteration, in the row's unit).
# A comparison of None means the figure has no goal of its own and is shown for context.
BENCH_ROWS = [
    ("system sample (CPU + memory), median", "bench_sensing", "BM_SampleCpuAndMemory/iterations:20000",
     "median_us", "us", "<=", 60),
    ("analysis of a 2,048-frame block, median", "bench_analysis", "BM_AnalyzeBlock/2048", "median_us", "us", "<=", 25),
    ("synthesis: kick", "bench_synthesis", "renderKey/kick", "cpu_time", "ms", "<=", 2),
    ("synthesis: snare", "bench_synthesis", "renderKey/snare", "cpu_time", "ms", "<=", 2),
    ("synthesis: clap", "bench_synthesis", "renderKey/clap", "cpu_time", "ms", "<=", 2),
    ("synthesis: closed hat 1", "bench_synthesis", "renderKey/closedHat", "cpu_time", "ms", "<=", 2),
    ("synthesis: closed hat 2", "bench_synthesis", "renderKey/closedHat2", "cpu_time", "ms", "<=", 2),
    ("synthesis: open hat", "bench_synthesis", "renderKey/openHat", "cpu_time", "ms", "<=", 2),
    ("synthesis: keys A4", "bench_synthesis", "renderKey/keysA4", "cpu_time", "ms", "<=", 3),
    ("synthesis: keys A6", "bench_synthesis", "renderKey/keysA6", "cpu_time", "ms", "<=", 3),
    ("synthesis: 808 bass, 0.5 s", "bench_synthesis", "renderKey/bassHalfSecond", "cpu_time", "ms", None, None),
    ("synthesis: pad, 7 s stereo", "bench_synthesis", "renderKey/padSevenSeconds", "cpu_time", "ms", "<=", 60),
    ("whole graph, busy, 512-frame blocks", "bench_audio_graph",
     "BM_WholeGraphBusyPattern512/iterations:2/real_time", "realtime_factor", "x real time", ">=", 150),
    ("one conductor step, 12 cores", "bench_conductor", "BM_ConductorStep/8/4", "cpu_time", "us", "<=", 50),
    ("one conductor step, a fleet of 40 voices", "bench_conductor", "BM_ConductorStep/40/0", "cpu_time", "us", "<=", 50),
    ("paint: visualiser in the hero card", "bench_visuals_paint", "BM_VisualizerHeroCard/w:908/h:430",
     "median_cpu_ms", "ms", "<=", 4),
    ("paint: hero card (visualiser and titles)", "bench_players_paint", "BM_HeroCardContent/process_time", "median_us", "ms",
     "<=", 4),
    ("paint: waveform strip", "bench_visuals_paint", "BM_WaveformStrip", "median_cpu_ms", "ms", "<=", 2),
    ("paint: aurora background", "bench_visuals_paint", "BM_AuroraBackground", "median_cpu_ms", "ms", "<=", 2),
    ("paint: system panel, 12 cores", "bench_visuals_paint", "BM_SystemPanel/cores:12/efficiency:4", "median_cpu_ms",
     "ms", "<=", 2),
    ("paint: sequencer panel, 3 lanes", "bench_panels_paint", "BM_SequencerPanelFrame/lanes:3", "median_us", "ms",
     "<=", 2),
    ("paint: sequencer panel, 5 lanes", "bench_panels_paint", "BM_SequencerPanelFrame/lanes:5", "median_us", "ms",
     "<=", 2),
    ("paint: player bar", "bench_panels_paint", "BM_PlayerBarFrame", "median_us", "ms", "<=", 2),
    ("paint: settings popover, slider drag", "bench_panels_paint", "BM_SettingsPopoverDrag", "median_us", "ms",
     "<=", 2),
    ("paint: mini player artwork tile", "bench_players_paint", "BM_MiniArtworkTile", "median_us", "ms", "<=", 2),
    ("paint: whole full player window", "bench_players_paint", "BM_FullPlayerWholeWindow/process_time", "median_us", "ms",
     None, None),
    ("paint: whole mini player window", "bench_players_paint", "BM_MiniPlayerWholeWindow/process_time", "median_us", "ms",
     None, None),
    ("paint: full player frame while playing (average, process)", "bench_players_paint", "BM_FullPlayerPlaying/process_time",
     "cpu_time", "ms", None, None),
    ("paint: mini player frame while playing (average, process)", "bench_players_paint", "BM_MiniPlayerPlaying/process_time",
     "cpu_time", "ms", None, None),
]

# The whole program, from cpu-budget.sh: (what, state, column, unit, comparison, goal column).
BUDGET_ROWS = [
    ("program: headless player, CPU", "headless player", "cpu", "% of a core", "<=", "max_cpu"),
    ("program: full player playing, frame rate", "full player, playing", "fps", "frames/s", ">=", "min_fps"),
    ("program: full player playing, CPU", "full player, playing", "cpu", "% of a core", "<=", "max_cpu"),
    ("program: mini player playing, frame rate", "mini player, playing", "fps", "frames/s", None, None),
    ("program: mini player playing, CPU", "mini player, playing", "cpu", "% of a core", "<=", "max_cpu"),
    ("program: paused, minimised, frame rate", "paused, minimised", "fps", "frames/s", None, None),
    ("program: paused, minimised, CPU", "paused, minimised", "cpu", "% of a core", "<=", "max_cpu"),
    ("program: paused, unexposed, CPU", "paused, unexposed", "cpu", "% of a core", "<=", "max_cpu"),
    ("program: playing, unexposed, CPU", "playing, unexposed", "cpu", "% of a core", "<=", "max_cpu"),
]

SHOWN_UNIT = {"us": "µs"}
SCALE_TO = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load_benchmarks(results):
    by_program = {}
    for path in results.glob("bench_*.json"):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        by_program[path.stem] = {b["name"]: b for b in data.get("benchmarks", []) if "name" in b}
    return by_program


def bench_figure(by_program, program, name, figure, unit):
    entry = by_program.get(program, {}).get(name)
    if entry is None or entry.get("error_occurred"):
        return None
    if figure == "cpu_time":
        value = entry.get("cpu_time")
        return None if value is None else value * SCALE_TO[entry.get("time_unit", "ns")] / SCALE_TO[unit]
    value = entry.get(figure)
    if value is None:
        return None
    suffix = figure.rsplit("_", 1)[-1]
    if suffix in SCALE_TO and unit in SCALE_TO:
        value = value * SCALE_TO[suffix] / SCALE_TO[unit]
    return value


def load_budget(path):
    states = {}
    try:
        lines = path.read_text().splitlines()
    except OSError:
        return states
    for line in lines:
        fields = line.split("\t")
        if len(fields) != 5:
            continue
        name, fps, cpu, min_fps, max_cpu = fields
        try:
            states[name] = {"fps": float(fps), "cpu": float(cpu), "min_fps": float(min_fps),
                            "max_cpu": float(max_cpu)}
        except ValueError:
            continue
    return states


def number(value):
    if value is None:
        return "-"
    if value == 0:
        return "0"
    if abs(value) >= 100:
        return f"{value:.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    return f"{value:.2f}" if abs(value) >= 1 else f"{value:.3f}"


def verdict(value, comparison, goal):
    if comparison is None:
        return "", ""
    shown = f"{comparison} {goal:g}"
    if value is None:
        return shown, "missed (no figure)"
    met = value <= goal if comparison == "<=" else value >= goal
    return shown, "ok" if met else "missed"


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results = pathlib.Path(sys.argv[1])
    by_program = load_benchmarks(results)
    budget = load_budget(results / "cpu-budget.tsv")

    rows = []
    for what, program, name, figure, unit, comparison, goal in BENCH_ROWS:
        value = bench_figure(by_program, program, name, figure, unit)
        rows.append((what, number(value), SHOWN_UNIT.get(unit, unit), *verdict(value, comparison, goal)))
    for what, state, column, unit, comparison, goal_column in BUDGET_ROWS:
        figures = budget.get(state)
        value = figures[column] if figures else None
        goal = figures[goal_column] if figures and goal_column else None
        if comparison is not None and goal is None:
            rows.append((what, number(value), unit, "-", "missed (no figure)"))
            continue
        rows.append((what, number(value), unit, *verdict(value, comparison, goal)))

    header = ("what", "figure", "unit", "goal", "result")
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    line = lambda row: (f"{row[0]:<{widths[0]}}  {row[1]:>{widths[1]}}  {row[2]:<{widths[2]}}  "
                        f"{row[3]:<{widths[3]}}  {row[4]}").rstrip()
    print()
    print(line(header))
    print("-" * (sum(widths) + 2 * (len(widths) - 1)))
    for row in rows:
        print(line(row))
    return 0


if __name__ == "__main__":
    sys.exit(main())
