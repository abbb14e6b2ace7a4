#pragma once

#include <cstdint>
#include <limits>

namespace corvatune {

/// The 64-bit xorshift source behind every musical chance (13, 7, 17). Its owner seeds it with a
/// fixed non-zero constant: a state of 0 stays 0 for ever. Equal seeds give equal sequences,
/// bit for bit, on every machine.
/// Thread-safety: a plain value; one owner uses it.
struct Xorshift {
    std::uint64_t state = 0;

    /// Advances the state and returns the new state.
    constexpr std::uint64_t next() {
        std::uint64_t x = state;
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        state = x;
        return x;
    }

    /// One step, as a double in [0, 1) with 53 random bits.
    constexpr double nextDouble() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

/// `Xorshift` as a standard uniform random bit generator, for the standard selection of list
/// elements. Thread-safety: a plain value; one owner uses it.
struct XorshiftGenerator {
    using result_type = std::uint64_t;

    Xorshift inner;

    constexpr std::uint64_t next() { return inner.next(); }
    constexpr result_type operator()() { return next(); }
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
};

/// A uniform integer in [0, bound) by the multiply-high method with rejection: the high 64 bits
/// of draw × bound, redrawing while the low 64 bits fall below (2^64 − bound) mod bound.
/// `bound` must be at least 1.
std::uint64_t uniformBelow(XorshiftGenerator& generator, std::uint64_t bound);

/// The element at a uniform index of a non-empty list, drawn with `uniformBelow`.
template <typename List>
const auto& randomElement(const List& list, XorshiftGenerator& generator) {
    return list[uniformBelow(generator, static_cast<std::uint64_t>(list.size()))];
}

}  // namespace corvatune
