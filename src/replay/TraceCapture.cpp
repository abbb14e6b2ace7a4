/*
 * Hooks a conductor so that the steps it plays become lines in a trace file. The step hook writes
 * any settings change and marks a step as pending; the next memory sampling writes the figures and
 * clears the mark, so a sampling without a step before it writes nothing. Both hooks share that
 * mark and the last settings under one mutex.
 */
#include "replay/TraceCapture.h"

namespace corvatune {

/// Passes the figures through and hands those of a step to the capture once both halves are in.
class TraceCapture::CapturingSource final : public MetricsSource {
public:
    CapturingSource(std::unique_ptr<MetricsSource> inner, TraceCapture& capture)
        : inner_(std::move(inner)), capture_(capture) {}
    void sampleCPU(SystemMetrics& metrics) override { inner_->sampleCPU(metrics); }
    void sampleMemory(SystemMetrics& metrics) override {
        inner_->sampleMemory(metrics);
        // Relies on the CPU half having been sampled into the same metrics first.
        capture_.figuresSampled(metrics);
    }

private:
    std::unique_ptr<MetricsSource> inner_;
    TraceCapture& capture_;
};

bool TraceCapture::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    return writer_.open(path);
}

void TraceCapture::attach(Conductor::Parts& parts) {
    parts.monitor = std::make_unique<CapturingSource>(std::move(parts.monitor), *this);
    parts.beforeStep = [this, earlier = std::move(parts.beforeStep)](const MusicSettings& settings) {
        // An earlier hook is kept and runs first; calling an empty std::function would throw.
        if (earlier) earlier(settings);
        stepStarting(settings);
    };
}

void TraceCapture::begin(const TraceHeader& header) {
    std::lock_guard lock(mutex_);
    writer_.writeHeader(header);
    // The first step is compared with the header, so settings equal to it write no change line.
    lastSettings_ = header.settings;
    begun_ = true;
}

void TraceCapture::stepStarting(const MusicSettings& settings) {
    std::lock_guard lock(mutex_);
    if (!begun_) return;
    const SettingsChange change = SettingsChange::between(lastSettings_, settings);
    if (!change.empty()) writer_.writeChange(change);
    lastSettings_ = settings;
    stepPending_ = true;
}

void TraceCapture::figuresSampled(const SystemMetrics& metrics) {
    std::lock_guard lock(mutex_);
    if (!stepPending_) return;  // an idle poll
    stepPending_ = false;
    writer_.writeStep(metrics);
}

bool TraceCapture::finish() {
    std::lock_guard lock(mutex_);
    begun_ = false;
    return writer_.close();
}

std::string TraceCapture::error() const {
    std::lock_guard lock(mutex_);
    return writer_.error();
}

}  // namespace corvatune
