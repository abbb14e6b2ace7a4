#include "audio/HostTimeMapper.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvatune {

void HostTimeMapper::reset(double sampleRate, double outputLatency) noexcept {
    nominalRate_ = sampleRate;
    latency_ = std::isfinite(outputLatency) && outputLatency > 0.0 ? outputLatency : 0.0;
    rate_ = sampleRate;
    observations_ = 0;
    outliersInARow_ = 0;
}

void HostTimeMapper::observe(const AudioRenderTime& time) noexcept {
    const double delay = std::isfinite(time.outputDelay) ? time.outputDelay : latency_;
    // The frame being heard at the block's host time.
    const double heardFrame = static_cast<double>(time.firstFrame) - delay * nominalRate_;
    const double t = time.hostSeconds;
    if (observations_ == 0) {
        startSeed(t, heardFrame);
        return;
    }
    const double elapsed = t - referenceTime_;
    if (elapsed <= 0.0) {
        startSeed(t, heardFrame);
        return;
    }
    const double predicted = referenceFrame_ + elapsed * rate_;
    const double error = heardFrame - predicted;
    const double tolerance = kOutlierSeconds * nominalRate_;
    if (std::fabs(error) > tolerance) {
        const bool agreesWithTheLast = outliersInARow_ > 0 && std::fabs(error - firstOutlierError_) <= tolerance;
        if (agreesWithTheLast) {
            ++outliersInARow_;
        } else {
            outliersInARow_ = 1;
            firstOutlierError_ = error;
        }
        if (outliersInARow_ >= kOutliersToResync) startSeed(t, heardFrame);
        return;
    }
    outliersInARow_ = 0;
    if (t - seed_.time0 < kSeedSeconds) {
        addToSeed(t, heardFrame);
    } else {
        const double omega = 2.0 * std::numbers::pi * kLoopBandwidthHz * elapsed;
        referenceFrame_ = predicted + std::numbers::sqrt2 * omega * error;
        rate_ += omega * omega * error / elapsed;
        rate_ = std::clamp(rate_, nominalRate_ * (1.0 - kMaxDrift), nominalRate_ * (1.0 + kMaxDrift));
    }
    referenceTime_ = t;
    ++observations_;
}

void HostTimeMapper::startSeed(double t, double heardFrame) noexcept {
    seed_ = Seed{};
    seed_.time0 = t;
    seed_.frame0 = heardFrame;
    referenceTime_ = t;
    referenceFrame_ = heardFrame;
    rate_ = nominalRate_;
    observations_ = 0;
    outliersInARow_ = 0;
    addToSeed(t, heardFrame);
    observations_ = 1;
}

void HostTimeMapper::addToSeed(double t, double heardFrame) noexcept {
    // A least-squares line through every block so far: the best fit while the points are few,
    // and one that settles on the device's rate within the seed instead of over many seconds.
    const double x = t - seed_.time0;
    const double y = heardFrame - seed_.frame0;
    seed_.n += 1.0;
    seed_.sx += x;
    seed_.sy += y;
    seed_.sxx += x * x;
    seed_.sxy += x * y;
    const double meanX = seed_.sx / seed_.n;
    const double meanY = seed_.sy / seed_.n;
    const double spread = seed_.sxx / seed_.n - meanX * meanX;
    // Over a short stretch the slope is mostly jitter: keep the nominal rate until it means something.
    if (x >= kSeedSlopeSeconds && spread > 0.0) {
        const double slope = (seed_.sxy / seed_.n - meanX * meanY) / spread;
        rate_ = std::clamp(slope, nominalRate_ * (1.0 - kMaxDrift), nominalRate_ * (1.0 + kMaxDrift));
    } else {
        rate_ = nominalRate_;
    }
    referenceTime_ = t;
    referenceFrame_ = seed_.frame0 + meanY + (x - meanX) * rate_;
}

double HostTimeMapper::frameAt(double hostSeconds) const noexcept {
    return referenceFrame_ + (hostSeconds + latency_ - referenceTime_) * rate_;
}

}  // namespace corvatune
