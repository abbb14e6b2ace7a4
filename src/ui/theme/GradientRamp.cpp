#include "ui/theme/GradientRamp.h"

#include <QColor>

namespace corvatune {
namespace {

// Premultiplied channels (alpha, red, green, blue) on the 16-bit scale the engine mixes gradient
// stops on, with its roundings; integer arithmetic keeps building a ramp cheap enough per frame.
using Wide = std::array<std::uint32_t, 4>;

Wide premultiplied(const QColor& color) {
    const QRgba64 c = color.rgba64();
    const std::uint32_t a = c.alpha();
    const auto times = [a](std::uint32_t v) {
        const std::uint32_t x = v * a;
        return (x + (x >> 16) + 0x8000u) >> 16;
    };
    return {a, times(c.red()), times(c.green()), times(c.blue())};
}

std::uint32_t narrow(const Wide& c) {
    std::uint32_t out = 0;
    for (const std::uint32_t v : c) out = out << 8 | ((v - (v >> 8) + 0x80u) >> 8);
    return out;
}

// Weights in 256ths, each share truncated, as the engine mixes two stops.
Wide mix(const Wide& from, std::uint32_t fromWeight, const Wide& to, std::uint32_t toWeight) {
    Wide out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ((from[i] * fromWeight) >> 8) + ((to[i] * toWeight) >> 8);
    return out;
}

}  // namespace

GradientRamp::GradientRamp(std::span<const QGradientStop> stops) {
    if (stops.empty()) return;
    // Entry i stands for position (i + 0.5) / kSize, except the first and last, which hold the
    // end colours exactly.
    const double increment = 1.0 / kSize;
    double position = 1.5 * increment;
    std::size_t i = 0;
    Wide current = premultiplied(stops.front().second);
    table_[i++] = narrow(current);
    while (position <= stops.front().first && i < table_.size()) {
        table_[i] = table_[i - 1];
        ++i;
        position += increment;
    }
    for (std::size_t s = 0; s + 1 < stops.size(); ++s) {
        const double span = stops[s + 1].first - stops[s].first;
        const double delta = span > 0 ? 1.0 / span : 0.0;
        const Wide next = premultiplied(stops[s + 1].second);
        while (position < stops[s + 1].first && i < table_.size()) {
            const int toWeight = static_cast<int>(256 * ((position - stops[s].first) * delta));
            table_[i++] = narrow(mix(current, static_cast<std::uint32_t>(256 - toWeight), next,
                                     static_cast<std::uint32_t>(toWeight)));
            position += increment;
        }
        current = next;
    }
    const std::uint32_t last = narrow(premultiplied(stops.back().second));
    for (; i < table_.size(); ++i) table_[i] = last;
    table_.back() = last;
}

}  // namespace corvatune
