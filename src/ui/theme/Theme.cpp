/*
 * Maps a load to a pair of accent colours by blending between three fixed stops in hue, saturation
 * and brightness, and compares colours channel by channel with a tolerance. The functions keep no
 * state.
 */
#include "ui/theme/Theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace corvatune {
namespace {

struct Hsb {
    double hue;
    double saturation;
    double brightness;
};

struct AccentStop {
    Hsb a;
    Hsb b;
};

// Hues are fractions of a turn; the last `b` hue runs past 1 so that pink glides forward into
// orange instead of turning back through the whole wheel.
constexpr std::array<AccentStop, 3> kStops{{
    {{0.64, 0.52, 1.0}, {0.5, 0.55, 0.95}},
    {{0.76, 0.58, 1.0}, {0.91, 0.55, 1.0}},
    {{0.985, 0.62, 1.0}, {1.09, 0.65, 1.0}},
}};

QColor interpolate(const Hsb& from, const Hsb& to, double f) {
    const double hue = from.hue + (to.hue - from.hue) * f;
    const double saturation = from.saturation + (to.saturation - from.saturation) * f;
    const double brightness = from.brightness + (to.brightness - from.brightness) * f;
    // Brings a hue past 1 back into the range fromHsvF accepts: 1.09 becomes 0.09.
    const double wrapped = hue - std::floor(hue);
    return QColor::fromHsvF(static_cast<float>(wrapped), static_cast<float>(saturation), static_cast<float>(brightness));
}

}  // namespace

Theme::Accent Theme::accent(double load) {
    const double t = load >= 0.0 ? 2.0 * std::min(load, 1.0) : 0.0;  // NaN fails the comparison
    // A full load gives t = 2, which stays in segment 1 with f = 1, so the index never passes the
    // last stop. A load of 0.25 gives t = 0.5, halfway through segment 0.
    const int segment = t < 1.0 ? 0 : 1;
    const double f = t - segment;
    const AccentStop& from = kStops[static_cast<std::size_t>(segment)];
    const AccentStop& to = kStops[static_cast<std::size_t>(segment) + 1];
    return {interpolate(from.a, to.a, f), interpolate(from.b, to.b, f)};
}

bool Theme::coloursWithin(const QColor& first, const QColor& second, int levels) {
    const QRgb p = first.rgba();
    const QRgb q = second.rgba();
    // Compared as 8-bit channels and strictly, so `levels` of 1 demands equal colours.
    return std::abs(qRed(p) - qRed(q)) < levels && std::abs(qGreen(p) - qGreen(q)) < levels &&
           std::abs(qBlue(p) - qBlue(q)) < levels && qAlpha(p) == qAlpha(q);
}

bool Theme::accentsWithin(const Accent& first, const Accent& second, int levels) {
    return coloursWithin(first.a, second.a, levels) && coloursWithin(first.b, second.b, levels);
}

}  // namespace corvatune
