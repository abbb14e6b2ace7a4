#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "support/LineFit.h"

namespace corvatune::testing {

/// A back end that passes everything to a real one, and keeps the timing each block of sound was
/// asked for with: what the program was told about when its frames would be heard.
///
/// Thread-safety: as the wrapped back end. The audio thread appends to a log allocated up front;
/// `reports` may be read once the stream has stopped (or at any time, for the blocks so far).
class TimingReportLog final : public AudioBackend, private AudioRenderer {
public:
    static constexpr std::size_t kCapacity = 1 << 16;  // twelve minutes of 512-frame blocks

    explicit TimingReportLog(std::unique_ptr<AudioBackend> real) : real_(std::move(real)), log_(kCapacity) {}
    ~TimingReportLog() override { real_->stop(); }

    std::optional<std::string> start(const AudioStreamFormat& format, AudioRenderer& renderer) override {
        renderer_ = &renderer;
        rate_ = format.sampleRate;
        return real_->start(format, *this);
    }
    void stop() override { real_->stop(); }
    void pause() override { real_->pause(); }
    bool isRunning() const override { return real_->isRunning(); }
    double outputLatency() const override { return real_->outputLatency(); }
    void setStreamEndHandler(StreamEndHandler handler) override { real_->setStreamEndHandler(std::move(handler)); }
    std::uint64_t outputUnderruns() const override { return real_->outputUnderruns(); }
    const char* kind() const override { return real_->kind(); }
    void chooseOutput(const std::string& name) override { real_->chooseOutput(name); }
    void setNoticeHandler(NoticeHandler handler) override { real_->setNoticeHandler(std::move(handler)); }

    /// The blocks' timing so far, oldest first.
    std::vector<AudioRenderTime> reports() const {
        const std::size_t count = count_.load(std::memory_order_acquire);
        return {log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    /// How far, in frames, the frames the blocks said would be heard wander from the even line
    /// that fits them best, over the blocks asked for after host time `fromSeconds` (the 99th
    /// percentile, so that a single late callback does not count). 0 with too few reports.
    double wanderSince(double fromSeconds) const {
        std::vector<double> times;
        std::vector<double> heard;
        for (const AudioRenderTime& report : reports()) {
            if (report.hostSeconds < fromSeconds || !std::isfinite(report.outputDelay)) continue;
            times.push_back(report.hostSeconds);
            heard.push_back(static_cast<double>(report.firstFrame) - report.outputDelay * rate_);
        }
        if (times.size() < 16) return 0.0;
        const LineFit line = LineFit::through(times, heard);
        std::vector<double> distances;
        for (std::size_t i = 0; i < times.size(); ++i) distances.push_back(std::fabs(heard[i] - line.at(times[i])));
        std::sort(distances.begin(), distances.end());
        return distances[static_cast<std::size_t>(0.99 * static_cast<double>(distances.size() - 1))];
    }

private:
    void streamWillStart(double sampleRate, double outputLatency) override {
        renderer_->streamWillStart(sampleRate, outputLatency);
    }
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime& time) noexcept CORVATUNE_NONBLOCKING override {
        const std::size_t count = count_.load(std::memory_order_relaxed);
        if (count < log_.size()) {
            log_[count] = time;
            count_.store(count + 1, std::memory_order_release);
        }
        renderer_->render(channels, channelCount, frames, time);
    }

    std::unique_ptr<AudioBackend> real_;
    AudioRenderer* renderer_ = nullptr;
    double rate_ = 44100.0;
    std::vector<AudioRenderTime> log_;
    std::atomic<std::size_t> count_{0};
};

}  // namespace corvatune::testing
