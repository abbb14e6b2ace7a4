#pragma once

#include <QGradient>
#include <array>
#include <cstdint>
#include <span>

namespace corvatune {

/// A gradient's colours as a table of 1024 premultiplied ARGB32 entries, built and looked up the
/// way Qt's raster engine builds and looks up its own (premultiplied interpolation, positions
/// rounded to the nearest entry, padded beyond both ends), so that pixels written from it match
/// what a QPainter gradient brush writes. Fixed size, no allocation. Pure; any thread.
class GradientRamp {
public:
    static constexpr int kSize = 1024;

    /// `stops` sorted by position within 0…1; none gives transparent black throughout.
    explicit GradientRamp(std::span<const QGradientStop> stops);

    /// The entry for position `t` (0 at the first stop's end of the ramp, 1 at the last).
    std::uint32_t at(double t) const {
        const double index = t * (kSize - 1) + 0.5;
        if (!(index > 0)) return table_[0];  // also not-a-number
        if (index >= kSize - 1) return table_[kSize - 1];
        return table_[static_cast<int>(index)];
    }
    std::uint32_t entry(int index) const { return table_[static_cast<std::size_t>(index)]; }

private:
    std::array<std::uint32_t, kSize> table_{};
};

}  // namespace corvatune
