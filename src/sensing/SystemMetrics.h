#pragma once

#include <vector>

namespace corvatune {

/// One measurement of the machine, the input of one sequencer step. A plain value record:
/// the default value (every number 0, no cores, pressure 1) is where every measurement starts.
struct SystemMetrics {
    double cpu = 0;              ///< overall CPU load, 0–1
    double externalCPU = 0;      ///< `cpu` less this program's own share, never below 0
    std::vector<double> cores;   ///< load of each logical CPU, 0–1, in CPU number order
    double ramUsed = 0;          ///< used memory as a fraction of physical memory, 0–1
    double ramUsedGB = 0;        ///< GiB
    double ramTotalGB = 0;       ///< GiB
    double ramWiredGB = 0;       ///< GiB
    double ramCompressedGB = 0;  ///< GiB
    double swapUsedGB = 0;       ///< GiB
    int pressure = 1;            ///< 1 normal, 2 warning, 4 critical
    double memActivity = 0;      ///< smoothed page-fault activity, 0–1

    friend bool operator==(const SystemMetrics&, const SystemMetrics&) = default;
};

/// The fields a CPU sample writes (`cores`, `cpu`, `externalCPU`), for sources that replay figures.
inline void copyCpuFigures(const SystemMetrics& from, SystemMetrics& to) {
    to.cpu = from.cpu;
    to.externalCPU = from.externalCPU;
    to.cores = from.cores;
}

/// The fields a memory sample writes (everything but the CPU figures).
inline void copyMemoryFigures(const SystemMetrics& from, SystemMetrics& to) {
    to.ramUsed = from.ramUsed;
    to.ramUsedGB = from.ramUsedGB;
    to.ramTotalGB = from.ramTotalGB;
    to.ramWiredGB = from.ramWiredGB;
    to.ramCompressedGB = from.ramCompressedGB;
    to.swapUsedGB = from.swapUsedGB;
    to.pressure = from.pressure;
    to.memActivity = from.memActivity;
}

}  // namespace corvatune
