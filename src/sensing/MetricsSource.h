#pragma once

#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Where the sequencer's figures come from: the live system monitor in the program, a recorded
/// trace or a script in replays and tests. Callers fill a fresh default `SystemMetrics` with
/// `sampleCPU` first and `sampleMemory` second; each touches only its own fields.
/// Thread-safety: one caller thread at a time (the conductor's queue).
class MetricsSource {
public:
    virtual ~MetricsSource() = default;
    virtual void sampleCPU(SystemMetrics& metrics) = 0;
    virtual void sampleMemory(SystemMetrics& metrics) = 0;
};

}  // namespace corvatune
