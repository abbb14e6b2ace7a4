#pragma once

#include <algorithm>
#include <cstdint>

namespace corvatune::PixelBlend {

/// Blending of ARGB32-premultiplied pixels in the software renderer's own integer arithmetic, so
/// that pixels written directly match what a painter would have written. Pure; any thread.

/// x·a/255 per channel, rounded as the renderer rounds it.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ffu) * a;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

/// (x·a + y·b)/255 per channel, with a + b = 255.
inline std::uint32_t interpolate255(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
    std::uint32_t t = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
    t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
    t &= 0xff00ffu;
    x = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
    x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
    x &= 0xff00ff00u;
    return x | t;
}

/// Per channel min(d + s, 255), two channels at a time: a carry into bit 8 saturates the byte.
inline std::uint32_t saturatingAdd(std::uint32_t d, std::uint32_t s) {
    const auto addPair = [](std::uint32_t x, std::uint32_t y) {
        std::uint32_t t = x + y;
        t |= 0x1000100u - ((t >> 8) & 0x10001u);
        return t & 0xff00ffu;
    };
    return addPair(d & 0xff00ffu, s & 0xff00ffu) | addPair((d >> 8) & 0xff00ffu, (s >> 8) & 0xff00ffu) << 8;
}

/// Plus mode: `s` added to `d` over `coverage` (0…255) of the pixel.
inline void plus(std::uint32_t& d, std::uint32_t s, std::uint32_t coverage) {
    if (coverage == 255) {
        d = saturatingAdd(d, s);
    } else {
        d = interpolate255(saturatingAdd(d, s), coverage, d, 255 - coverage);
    }
}

/// Source-over: `s` laid on `d` over `coverage` (0…255) of the pixel.
inline void sourceOver(std::uint32_t& d, std::uint32_t s, std::uint32_t coverage) {
    if (coverage != 255) s = byteMul(s, coverage);
    if (s >= 0xff000000u) {
        d = s;
    } else if (s != 0) {
        d = s + byteMul(d, 255 - (s >> 24));
    }
}

/// A covered share of a pixel (0…1) as the 8-bit coverage the rasteriser hands to the blend: it
/// measures area in 256ths of a pixel and truncates.
inline std::uint32_t coverageByte(double share) {
    if (!(share > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(share * 256.0, 255.0));
}

}  // namespace corvatune::PixelBlend
