#pragma once

// Representative frames for the panels: nothing played yet, and a busy bar in progress.

#include <cmath>
#include <cstddef>

#include "music/Instrument.h"
#include "music/LiveSnapshot.h"

namespace corvatune::testing {

inline void setRow(LiveSnapshot& snap, Instrument instrument, std::initializer_list<std::pair<int, float>> hits) {
    auto& row = snap.grid[static_cast<std::size_t>(rawValue(instrument))];
    for (const auto& [step, velocity] : hits) row[static_cast<std::size_t>(step)] = velocity;
}

/// Bar 7 (zero-based 6) at step 9 of a four-to-the-floor groove: every lane has hits, the kick
/// and the pad are flashing, the output is loud.
inline LiveSnapshot busySnapshot() {
    LiveSnapshot snap;
    snap.bar = 6;
    snap.step = 9;
    snap.bpm = 112.4;
    snap.chord = "Am";
    snap.load = 0.55;
    snap.level = 0.62f;
    setRow(snap, Instrument::kick, {{0, 1.0f}, {4, 0.9f}, {8, 1.0f}, {12, 0.9f}});
    setRow(snap, Instrument::bass, {{0, 0.8f}, {3, 0.5f}, {6, 0.7f}, {10, 0.6f}});
    setRow(snap, Instrument::snare, {{4, 0.85f}, {12, 0.85f}});
    setRow(snap, Instrument::hat, {{0, 0.4f}, {2, 0.7f}, {4, 0.4f}, {6, 0.7f}, {8, 0.4f}, {10, 0.7f}, {14, 0.5f}});
    setRow(snap, Instrument::keys, {{1, 0.6f}, {5, 0.9f}, {9, 0.75f}, {13, 0.3f}});
    snap.flash = {0.8, 0.2, 0.0, 0.5, 0.7, 0.6};
    for (std::size_t i = 0; i < snap.bands.size(); ++i) {
        snap.bands[i] = static_cast<float>(0.7 * std::exp(-static_cast<double>(i) / 20.0));
    }
    for (std::size_t i = 0; i < snap.wave.size(); ++i) {
        snap.wave[i] = static_cast<float>(0.5 * std::sin(static_cast<double>(i) * 0.2));
    }
    snap.metrics.cpu = 0.6;
    snap.metrics.cores = {0.7, 0.4, 0.9, 0.3};
    snap.coreFlash = {0.5, 0.0, 0.8, 0.1};
    return snap;
}

}  // namespace corvatune::testing
