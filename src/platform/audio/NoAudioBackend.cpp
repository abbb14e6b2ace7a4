/*
 * Reports the output latency as NaN, the interface's value for unknown.
 */
#include "platform/audio/NoAudioBackend.h"

#include <limits>

namespace corvatune {

double NoAudioBackend::outputLatency() const { return std::numeric_limits<double>::quiet_NaN(); }

}  // namespace corvatune
