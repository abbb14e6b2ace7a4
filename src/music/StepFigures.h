#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Everything one sequencer step derives from its sample: recomputed every step, never stored.
struct StepFigures {
    double t = 0;                ///< host-clock start of the step
    SystemMetrics metrics;       ///< this step's fresh sample
    double load = 0;             ///< shaped overall CPU load, 0–1
    std::vector<double> loads;   ///< shaped load of each core
    double ram = 0;              ///< memory drive, 0–1
    double activity = 0;         ///< page-fault activity as sampled
    double bassDrive = 0;        ///< activity of the bass cores, or `load` without any
    double busiestCore = 0;      ///< largest raw load of the melody cores
    double energy = 0;           ///< 0.7 × load + 0.3 × ram
    bool idle = false;           ///< idle fade on and the machine idle
    int step = 0;                ///< 0–15 within the bar
    std::int64_t bar = 0;
    int chordIndex = 0;          ///< 0–3, moves every two bars
    double stepDur = 0;          ///< seconds of this step at its tempo
};

/// The curve every CPU figure goes through: sensitivity, clamp to 0–1, power 0.8.
/// A value that is not a number counts as 0.
double shapeLoad(double x, double sensitivity);

/// How hard memory drives the snare, claps and hats: a smoothstep of used memory above 30 %,
/// plus page-fault activity and the kernel's pressure level, clamped to 0–1.
double memoryDrive(const SystemMetrics& metrics);

/// The tempo after one step: glides toward 68–148 BPM by energy, or toward the manual tempo.
/// Anything outside 30–300 (or not a number) resets to 78.
double nextTempo(double bpm, double energy, std::optional<double> manualBPM);

}  // namespace corvatune
