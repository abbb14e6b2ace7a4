#pragma once

// Marks functions that run on the audio thread. Under clang's real-time sanitizer
// (-fsanitize=realtime) a function marked non-blocking is checked at run time: any allocation,
// lock or blocking system call made while it runs is reported. Other builds leave the mark out
// (clang would otherwise warn about every call it cannot prove non-blocking).
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define CORVATUNE_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef CORVATUNE_NONBLOCKING
#define CORVATUNE_NONBLOCKING
#endif

namespace corvatune {

/// Flushes denormal floats to zero on this thread for its lifetime, then restores the previous
/// mode. Recursive filters decaying into denormals otherwise run tens of times slower.
/// Thread-safety: affects only the calling thread; cheap enough for every audio callback.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() noexcept;
    ~ScopedFlushDenormals();
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned long saved_;
};

}  // namespace corvatune
