/*
 * Draws unbiased integers below a bound by scaling a 64-bit random value with a 128-bit product.
 * The high half is the result; the low half decides whether the draw must be repeated.
 */
#include "platform/Xorshift.h"

#include "platform/Assert.h"

namespace corvatune {
namespace {

struct Product128 {
    std::uint64_t high;
    std::uint64_t low;
};

// The full 128-bit product from four 32-bit partial products (portable, no compiler extension).
Product128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    // Sums three values below 2^32, so it cannot overflow; its upper half is the carry into
    // `high`.
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xffffffffu) + (lowHigh & 0xffffffffu);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xffffffffu)};
}

}  // namespace

std::uint64_t uniformBelow(XorshiftGenerator& generator, std::uint64_t bound) {
    CORVATUNE_ASSERT(bound >= 1, "a uniform draw needs a bound of at least 1");
    Product128 product = multiply(generator.next(), bound);
    // The threshold is below `bound`, so a larger low half is accepted without the division. For
    // bound 3 the threshold is 1, rejecting only a low half of 0; for powers of two it is 0.
    if (product.low < bound) {
        const std::uint64_t threshold = (0 - bound) % bound;  // (2^64 − bound) mod bound
        while (product.low < threshold) product = multiply(generator.next(), bound);
    }
    return product.high;
}

}  // namespace corvatune
