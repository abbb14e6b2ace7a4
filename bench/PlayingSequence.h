#pragma once

// A minute of music as the views see it, without a sound card: a live state fed the events a
// playing sequencer sends (a step every sixteenth at 120 beats a minute, a four-on-the-floor kick,
// snares, hats, keys from two cores) and the analysis the output tap stores twenty-two times a
// second, read once per display frame at 60 frames a second. The same frames every run, so a
// benchmark of the players' frames measures the program, not a random draw.

#include <array>
#include <cmath>
#include <cstdint>

#include "music/LiveState.h"
#include "platform/Clock.h"

namespace corvatune::testing {

class PlayingSequence {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    static constexpr double kStepSeconds = 0.125;
    static constexpr double kAnalysisSeconds = 2048.0 / 44100.0;
    static constexpr double kStart = 1000.0;

    PlayingSequence() : live_(clock_) {}

    /// The snapshot of the next display frame, and its time (seconds).
    LiveSnapshot nextFrame(double* time) {
        const double now = kStart + static_cast<double>(frame_++) * kFrameSeconds;
        clock_.time = now;
        while (nextStep_ <= now + 0.1) pushStep();
        while (nextAnalysis_ <= now) storeAnalysis();
        *time = now;
        return live_.readFrame(now);
    }

private:
    struct FixedClock : Clock {
        double time = kStart;
        double now() const override { return time; }
    };

    static double wave(double x) { return 0.5 + 0.5 * std::sin(x); }

    void pushStep() {
        const double at = nextStep_;
        const std::int64_t step = step_++;
        const auto sixteenth = step % 16;
        VisualEvent::Step figures;
        figures.index = step;
        figures.bar = step / 16;
        figures.bpm = 120;
        figures.metrics.cpu = 0.3 + 0.2 * wave(0.11 * static_cast<double>(step));
        figures.metrics.externalCPU = figures.metrics.cpu;
        figures.metrics.cores = {0.2 + 0.6 * wave(0.3 * static_cast<double>(step)), 0.5 + 0.4 * wave(0.17 * static_cast<double>(step))};
        figures.metrics.ramUsed = 0.42;
        figures.metrics.ramUsedGB = 10.1;
        figures.metrics.ramTotalGB = 24;
        figures.chord = sixteenth < 8 ? "Am7" : "Fmaj7";
        live_.push({at, figures});
        if (sixteenth % 4 == 0) hit(at, sixteenth, Instrument::kick, 0.9f);
        if (sixteenth % 8 == 4) hit(at, sixteenth, Instrument::snare, 0.8f);
        if (sixteenth % 2 == 0) hit(at, sixteenth, Instrument::hat, 0.5f);
        if (sixteenth % 3 == 0) {
            hit(at, sixteenth, Instrument::keys, 0.6f);
            live_.push({at, VisualEvent::Core{step % 2, 0.7f}});
        }
        if (sixteenth == 0) {
            hit(at, sixteenth, Instrument::pad, 0.5f);
            hit(at, sixteenth, Instrument::bass, 0.7f);
        }
        nextStep_ += kStepSeconds;
    }

    void hit(double at, std::int64_t sixteenth, Instrument instrument, float velocity) {
        live_.push({at, VisualEvent::Hit{instrument, sixteenth, velocity}});
    }

    void storeAnalysis() {
        const double t = nextAnalysis_;
        std::array<float, LiveSnapshot::kBandCount> bands{};
        for (std::size_t i = 0; i < bands.size(); ++i) {
            bands[i] = static_cast<float>(0.7 * wave(3.1 * t + 0.4 * static_cast<double>(i)) / (1 + 0.05 * static_cast<double>(i)));
        }
        std::array<float, LiveSnapshot::kWavePoints> samples{};
        const float level = static_cast<float>(0.3 + 0.4 * wave(7.0 * t));
        live_.storeAnalysis(bands, samples, level, level);
        nextAnalysis_ += kAnalysisSeconds;
    }

    FixedClock clock_;
    LiveState live_;
    std::int64_t frame_ = 0;
    std::int64_t step_ = 0;
    double nextStep_ = kStart;
    double nextAnalysis_ = kStart;
};

}  // namespace corvatune::testing
