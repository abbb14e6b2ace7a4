#pragma once

// Representative frames for the visualiser and the system panel: what the views see at rest, in
// a busy moment of a beat, and on machines with different core layouts.
#include <cmath>
#include <cstddef>
#include <vector>

#include "music/LiveSnapshot.h"
#include "sensing/CoreRoles.h"
#include "sensing/CoreTopology.h"

namespace corvatune::visualstest {

// `efficiency` efficiency cores first, then `performance` performance cores (a common numbering).
inline CoreRoles mixedRoles(int efficiency, int performance) {
    CoreTopology topology;
    topology.kinds.assign(static_cast<std::size_t>(efficiency), CoreTopology::Kind::efficiency);
    topology.kinds.insert(topology.kinds.end(), static_cast<std::size_t>(performance), CoreTopology::Kind::performance);
    return CoreRoles(topology);
}

inline LiveSnapshot restingSnapshot(std::size_t cores) {
    LiveSnapshot snap;
    snap.metrics.cores.assign(cores, 0.0);
    snap.coreFlash.assign(cores, 0.0);
    return snap;
}

// A beat in full swing: a fresh kick, a decaying snare, hats, a shaped spectrum, a moving level
// history and busy cores, one of them sounding.
inline LiveSnapshot busySnapshot(std::size_t cores) {
    LiveSnapshot snap = restingSnapshot(cores);
    snap.flash = {0.9, 0.5, 0.45, 0.8, 0.6, 0.3};
    for (std::size_t i = 0; i < snap.bands.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(snap.bands.size());
        snap.bands[i] = static_cast<float>(0.85 * std::exp(-3.0 * x) + 0.12 * std::sin(9.0 * x) * std::sin(9.0 * x));
    }
    for (std::size_t i = 0; i < snap.levelHistory.size(); ++i) {
        const double t = static_cast<double>(i);
        snap.levelHistory[i] = static_cast<float>(0.45 + 0.35 * std::sin(t * 0.21) * std::cos(t * 0.05));
    }
    for (std::size_t i = 0; i < snap.cpuHistory.size(); ++i) {
        const double t = static_cast<double>(i);
        snap.cpuHistory[i] = static_cast<float>(0.35 + 0.2 * std::sin(t * 0.3) + 0.003 * t);
        snap.ramHistory[i] = 0.62f;
    }
    for (std::size_t c = 0; c < cores; ++c) {
        snap.metrics.cores[c] = 0.15 + 0.8 * std::fabs(std::sin(1.7 * static_cast<double>(c) + 0.4));
    }
    if (cores > 0) snap.coreFlash[cores - 1] = 0.9;
    snap.metrics.cpu = 0.52;
    snap.metrics.ramUsed = 10.0 / 16.0;
    snap.metrics.ramUsedGB = 10.0;
    snap.metrics.ramTotalGB = 16.0;
    snap.load = 0.45;
    return snap;
}

// Note names for `cores` cores in a minor key, as the model would give them.
inline std::vector<std::string> noteNames(std::size_t cores) {
    static const char* const kNames[] = {"A", "C", "D", "E", "G", "A", "C", "D"};
    std::vector<std::string> names;
    for (std::size_t c = 0; c < cores; ++c) names.emplace_back(kNames[c % 8]);
    return names;
}

}  // namespace corvatune::visualstest
