#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <vector>

namespace corvatune {

/// Which tiles of a premultiplied 32-bit picture hold any ink (a pixel that is not fully
/// transparent). A picture laid over the whole window every frame (the cards' glass, the widgets'
/// text and controls) is mostly empty; drawn only where it has ink, it costs the GPU, or a software
/// rasteriser, a fraction of a full-window pass.
///
/// Threads: any one thread at a time.
class InkedTiles {
public:
    /// The tiles' side in the picture's pixels.
    static constexpr int kTile = 32;

    /// Looks at the whole of `image` (a premultiplied 32-bit format) again.
    void reset(const QImage& image);
    /// Looks again at every tile that `changed` (the picture's pixels) touches.
    void update(const QImage& image, const QRegion& changed);
    /// Calls `run(QRect)` for each row's runs of inked tiles, in the picture's pixels and within it.
    template <typename Run>
    void forEachRun(Run&& run) const {
        for (int row = 0; row < tiles_.height(); ++row) {
            for (int column = 0; column < tiles_.width();) {
                if (!inked_[index(column, row)]) {
                    ++column;
                    continue;
                }
                const int first = column;
                while (column < tiles_.width() && inked_[index(column, row)]) ++column;
                run(QRect(first * kTile, row * kTile, (column - first) * kTile, kTile).intersected(QRect(QPoint(), pixels_)));
            }
        }
    }

private:
    std::size_t index(int column, int row) const { return static_cast<std::size_t>(row * tiles_.width() + column); }
    void look(const QImage& image, int column, int row);

    QSize pixels_;
    QSize tiles_;
    std::vector<std::uint8_t> inked_;
};

}  // namespace corvatune
