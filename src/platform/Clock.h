#pragma once

#include <cstdint>

namespace corvatune {

/// A monotonic clock in seconds. Every time in the engine, in visual events and in the views'
/// frame reads is on one such clock. Thread-safety: `now()` may be called from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

}  // namespace corvatune
