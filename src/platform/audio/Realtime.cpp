/*
 * Turns on denormal flushing in the calling thread's floating-point control register and later
 * puts the saved register value back. It uses MXCSR on x86 and FPCR on 64-bit ARM, and does
 * nothing on other processors.
 */
#include "platform/audio/Realtime.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace corvatune {

#if defined(__x86_64__) || defined(__i386__)
namespace {
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x0040;
}  // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept : saved_(_mm_getcsr()) {
    // OR-ing into the saved value keeps the caller's rounding mode and exception masks.
    _mm_setcsr(static_cast<unsigned>(saved_) | kFlushToZero | kDenormalsAreZero);
}
ScopedFlushDenormals::~ScopedFlushDenormals() { _mm_setcsr(static_cast<unsigned>(saved_)); }

#elif defined(__aarch64__)
namespace {
constexpr unsigned long kFlushToZero = 1UL << 24;
unsigned long readFpcr() {
    unsigned long value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}
void writeFpcr(unsigned long value) { asm volatile("msr fpcr, %0" : : "r"(value)); }
}  // namespace

ScopedFlushDenormals::ScopedFlushDenormals() noexcept : saved_(readFpcr()) { writeFpcr(saved_ | kFlushToZero); }
// Restores the whole saved value, so an inner scope ending leaves flushing on for the outer one.
ScopedFlushDenormals::~ScopedFlushDenormals() { writeFpcr(saved_); }

#else
ScopedFlushDenormals::ScopedFlushDenormals() noexcept : saved_(0) {}
ScopedFlushDenormals::~ScopedFlushDenormals() = default;
#endif

}  // namespace corvatune
