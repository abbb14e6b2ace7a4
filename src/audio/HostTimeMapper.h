#pragma once

#include <cstdint>

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// Maps host-clock times to frames of the output stream.
///
/// Each block tells when its first frame will be heard (the device's output delay, or the
/// stream's latency when the block carries none), hence which frame is being heard at the
/// block's host time. A second-order tracking loop fits a line through these points: it
/// follows the device clock's drift against CLOCK_MONOTONIC (hundreds of ppm on real devices)
/// while averaging away the callbacks' timing jitter. Its bandwidth is narrow (0.05 Hz): through
/// a sound server with a buffer of 150 ms the reported delays wander by up to about 2 ms over
/// seconds while the sink plays at an even rate, and a loop that follows them moves the hits
/// with them (at 0.2 Hz kicks landed up to 87 samples off an even grid, at 0.05 Hz at most 40 in
/// ten runs). Narrower still, the fit lags a device's own rate by more than the outlier limit
/// and starts afresh. The first blocks of a stream seed the fit
/// with a plain average at the nominal rate. A block that disagrees with the fit by more than
/// `kOutlierSeconds` is ignored (on a loaded machine a few callbacks report times that are off
/// by many milliseconds, and each would otherwise bend the fitted rate). When
/// `kOutliersToResync` blocks in a row disagree by the same amount, the stream really moved (an
/// overrun, a stalled device) and the fit starts afresh from them; a burst of blocks that
/// disagree each in its own way (a device catching up) leaves the fit alone.
///
/// A host time h maps to the frame heard at h + latency, i.e. the frame being rendered at h:
/// the same frame the conductor's visual latency assumes.
///
/// Thread-safety: audio-thread state; `reset` while no stream runs.
class HostTimeMapper {
public:
    static constexpr double kLoopBandwidthHz = 0.05;
    static constexpr int kSeedBlocks = 32;
    static constexpr double kOutlierSeconds = 0.002;
    static constexpr int kOutliersToResync = 8;
    static constexpr double kMaxDrift = 0.005;

    void reset(double sampleRate, double outputLatency) noexcept;
    void observe(const AudioRenderTime& time) noexcept;
    /// The stream frame rendered at host time `hostSeconds` (fractional).
    double frameAt(double hostSeconds) const noexcept;
    /// Frames per second of host time, as currently fitted.
    double fittedRate() const noexcept { return rate_; }
    bool isLocked() const noexcept { return observations_ > 0; }

private:
    double nominalRate_ = 44100.0;
    double latency_ = 0.0;
    double rate_ = 44100.0;
    double referenceTime_ = 0.0;
    double referenceFrame_ = 0.0;
    std::int64_t observations_ = 0;
    int outliersInARow_ = 0;
    double firstOutlierError_ = 0.0;
};

}  // namespace corvatune
