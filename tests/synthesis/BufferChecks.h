#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/PcmBuffer.h"

namespace corvatune::testing {

/// Largest absolute sample over every channel.
inline float peakOf(const PcmBuffer& buffer) {
    float peak = 0.0f;
    for (std::uint32_t c = 0; c < buffer.channelCount(); ++c) {
        const float* samples = buffer.channelData(c);
        for (std::uint32_t i = 0; i < buffer.frameLength(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    }
    return peak;
}

/// Same format, length and bit patterns in every channel.
inline bool bitIdentical(const PcmBuffer& a, const PcmBuffer& b) {
    if (a.format() != b.format() || a.frameLength() != b.frameLength()) return false;
    for (std::uint32_t c = 0; c < a.channelCount(); ++c) {
        if (std::memcmp(a.channelData(c), b.channelData(c), sizeof(float) * a.frameLength()) != 0) return false;
    }
    return true;
}

}  // namespace corvatune::testing
