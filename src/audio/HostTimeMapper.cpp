/*
 * Fits a straight line from host time to stream frame and reads frames off it. reset sets the
 * nominal rate and latency, observe moves the line with each block, and frameAt extrapolates from
 * the last accepted point. Rejected blocks leave the line as it was.
 */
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
        referenceTime_ = t;
        referenceFrame_ = heardFrame;
        rate_ = nominalRate_;
        observations_ = 1;
        outliersInARow_ = 0;
        return;
    }
    const double elapsed = t - referenceTime_;
    const double predicted = referenceFrame_ + elapsed * rate_;
    const double error = heardFrame - predicted;
    const double tolerance = kOutlierSeconds * nominalRate_;
    // Time that stands still or runs back restarts the fit from this block, which also keeps the
    // division by elapsed below valid. The nested call ends in the first branch.
    if (elapsed <= 0.0) {
        observations_ = 0;
        observe(time);
        return;
    }
    if (std::fabs(error) > tolerance) {
        // Compared with the first error of the run: at 44,100 Hz the tolerance is 88.2 frames, so
        // 500 then 540 count together, while 700 starts a new run.
        const bool agreesWithTheLast = outliersInARow_ > 0 && std::fabs(error - firstOutlierError_) <= tolerance;
        if (agreesWithTheLast) {
            ++outliersInARow_;
        } else {
            outliersInARow_ = 1;
            firstOutlierError_ = error;
        }
        if (outliersInARow_ >= kOutliersToResync) {
            observations_ = 0;
            observe(time);
        }
        return;
    }
    outliersInARow_ = 0;
    if (observations_ < kSeedBlocks) {
        // A running average: the second block moves the line by half its error, the third by a
        // third, while the rate stays nominal.
        referenceFrame_ = predicted + error / static_cast<double>(observations_ + 1);
    } else {
        const double omega = 2.0 * std::numbers::pi * kLoopBandwidthHz * elapsed;
        // Both corrections grow with the time since the last accepted block. For 10 ms omega is
        // about 0.0031, so an error of 10 frames shifts the line by only 0.044 frames.
        referenceFrame_ = predicted + std::numbers::sqrt2 * omega * error;
        rate_ += omega * omega * error / elapsed;
        rate_ = std::clamp(rate_, nominalRate_ * (1.0 - kMaxDrift), nominalRate_ * (1.0 + kMaxDrift));
    }
    referenceTime_ = t;
    ++observations_;
}

double HostTimeMapper::frameAt(double hostSeconds) const noexcept {
    return referenceFrame_ + (hostSeconds + latency_ - referenceTime_) * rate_;
}

}  // namespace corvatune
