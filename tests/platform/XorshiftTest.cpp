// The xorshift source, bit for bit, and the multiply-high uniform draw.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Xorshift.h"

namespace corvatune {
namespace {

// The same steps written out long-hand, as an independent reference.
std::uint64_t referenceStep(std::uint64_t x) {
    // The masks change nothing on a 64-bit value, where a left shift already drops the high bits;
    // they spell out the width the sequence relies on.
    x ^= (x << 13) & 0xFFFFFFFFFFFFFFFFull;
    x ^= x >> 7;
    x ^= (x << 17) & 0xFFFFFFFFFFFFFFFFull;
    return x;
}

TEST(XorshiftTest, FirstStepsFromSeedOne) {
    Xorshift source{1};
    // 1 → 1 ^ (1 << 13) = 0x2001 → ^ (0x2001 >> 7 = 0x40) = 0x2041 → ^ (0x2041 << 17).
    EXPECT_EQ(source.next(), 0x2041ull ^ (0x2041ull << 17));
    // The generator's output is its new state: 0x2041 << 17 is 0x40820000, and XOR with 0x2041
    // gives 0x40822041.
    EXPECT_EQ(source.state, 0x40822041ull);
}

TEST(XorshiftTest, MatchesTheLongHandStepsForAThousandDraws) {
    Xorshift source{0x9E3779B97F4A7C15ull};
    std::uint64_t expected = source.state;
    for (int i = 0; i < 1000; ++i) {
        expected = referenceStep(expected);
        // Each state follows from the one before, so the loop stops at the first mismatch rather
        // than reporting every later draw.
        ASSERT_EQ(source.next(), expected) << "draw " << i;
    }
}

TEST(XorshiftTest, ZeroStaysZero) {
    Xorshift source{0};
    // Shifts and XORs of zero give zero, so a zero seed never leaves that state and every draw
    // from it is 0.
    EXPECT_EQ(source.next(), 0u);
    EXPECT_EQ(source.nextDouble(), 0.0);
}

TEST(XorshiftTest, NextDoubleTakesTheTop53BitsOfOneStep) {
    Xorshift source{1};
    // Drawing from a copy reveals the raw step while leaving the source at its seed.
    Xorshift copy = source;
    const std::uint64_t raw = copy.next();
    // Dropping 11 of 64 bits leaves 53, which a double holds exactly. The divisor is 2^53, so the
    // division only changes the exponent and exact equality is fair.
    EXPECT_EQ(source.nextDouble(), static_cast<double>(raw >> 11) / 9007199254740992.0);
    EXPECT_EQ(source.state, copy.state);  // exactly one step
    // The largest possible draw stays below 1.
    EXPECT_LT(static_cast<double>(~0ull >> 11) * 0x1.0p-53, 1.0);
}

TEST(XorshiftGeneratorTest, IsAStandardBitGeneratorOverTheSameSequence) {
    static_assert(std::uniform_random_bit_generator<XorshiftGenerator>);
    XorshiftGenerator generator{Xorshift{42}};
    Xorshift source{42};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(generator(), source.next());
}

// Multiply-high with rejection, written with the compiler's 128-bit type as an independent reference.
std::uint64_t referenceUniform(Xorshift& source, std::uint64_t bound) {
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(source.next()) * bound;
    // The threshold is a remainder modulo the bound and so always smaller than it. A low half at
    // or above the bound can be accepted without computing the division.
    if (static_cast<std::uint64_t>(product) < bound) {
        // In unsigned arithmetic this is 2^64 mod bound, the number of low halves to reject for an
        // even draw. For bound 3 it is 1, so only a low half of 0 is redrawn; for powers of two it
        // is 0.
        const std::uint64_t threshold = (0 - bound) % bound;
        while (static_cast<std::uint64_t>(product) < threshold) product = static_cast<Wide>(source.next()) * bound;
    }
    return static_cast<std::uint64_t>(product >> 64);
}

TEST(XorshiftGeneratorTest, UniformDrawIsTheHighHalfOfTheProduct) {
    // The bounds cover the single-result case, powers of two that never redraw, small odd bounds
    // that hardly ever do, one that redraws about half the time, and the largest 64-bit value.
    for (const std::uint64_t bound : {1ull, 2ull, 3ull, 7ull, 8ull, 1000ull, (1ull << 63) + 1, ~0ull}) {
        SCOPED_TRACE(bound);
        XorshiftGenerator generator{Xorshift{12345}};
        Xorshift reference{12345};
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t draw = uniformBelow(generator, bound);
            ASSERT_EQ(draw, referenceUniform(reference, bound));
            ASSERT_LT(draw, bound);
        }
        EXPECT_EQ(generator.inner.state, reference.state);  // rejections consume the same draws
    }
}

TEST(XorshiftGeneratorTest, RejectionRedrawsWhenTheLowHalfFallsBelowTheThreshold) {
    // With bound 2^63 + 1 the threshold is 2^63 − 1: about half of all draws are rejected.
    constexpr std::uint64_t bound = (1ull << 63) + 1;
    XorshiftGenerator generator{Xorshift{1}};
    int redraws = 0;
    for (int i = 0; i < 100; ++i) {
        const std::uint64_t before = generator.inner.state;
        uniformBelow(generator, bound);
        // Replaying one step from the saved state shows where a draw without rejection would end;
        // a different final state means at least one redraw.
        Xorshift probe{before};
        probe.next();
        if (probe.state != generator.inner.state) ++redraws;
    }
    // About 50 redraws are expected in 100 draws. The seed is fixed, so the count is the same on
    // every run.
    EXPECT_GT(redraws, 20);
}

TEST(XorshiftGeneratorTest, RandomElementDrawsItsIndexUniformly) {
    const std::vector<int> moves = {12, 7, 10, 3};
    XorshiftGenerator generator{Xorshift{99}};
    Xorshift reference{99};
    // Four elements make the threshold 0, so each pick takes one step and both sources stay
    // aligned.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(randomElement(moves, generator), moves[referenceUniform(reference, 4)]);
}

}  // namespace
}  // namespace corvatune
