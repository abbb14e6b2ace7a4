/*
 * Records for each tile of a picture whether any pixel in it is non-zero. reset sizes the grid and
 * looks at every tile, while update looks again only at tiles a changed region touches. look reads
 * pixels as 32-bit words, so images must have four bytes a pixel.
 */
#include "ui/gpu/InkedTiles.h"

#include <algorithm>

namespace corvatune {

void InkedTiles::reset(const QImage& image) {
    pixels_ = image.size();
    // Rounds up, so a remainder at the right or bottom edge gets a tile of its own.
    tiles_ = QSize((pixels_.width() + kTile - 1) / kTile, (pixels_.height() + kTile - 1) / kTile);
    inked_.assign(static_cast<std::size_t>(tiles_.width() * tiles_.height()), 0);
    for (int row = 0; row < tiles_.height(); ++row) {
        for (int column = 0; column < tiles_.width(); ++column) look(image, column, row);
    }
}

void InkedTiles::update(const QImage& image, const QRegion& changed) {
    if (image.size() != pixels_) return reset(image);
    for (const QRect& rect : changed & QRect(QPoint(), pixels_)) {
        for (int row = rect.top() / kTile; row <= rect.bottom() / kTile; ++row) {
            for (int column = rect.left() / kTile; column <= rect.right() / kTile; ++column) look(image, column, row);
        }
    }
}

// In a premultiplied picture a pixel without ink is all zeros, whatever the order of its channels.
void InkedTiles::look(const QImage& image, int column, int row) {
    // Edge tiles are cut to the picture, which keeps the scan from reading past a line or the last
    // row.
    const QRect tile = QRect(column * kTile, row * kTile, kTile, kTile).intersected(QRect(QPoint(), pixels_));
    bool ink = false;
    for (int y = tile.top(); y <= tile.bottom() && !ink; ++y) {
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + tile.left();
        ink = std::any_of(pixels, pixels + tile.width(), [](std::uint32_t pixel) { return pixel != 0; });
    }
    inked_[index(column, row)] = ink ? 1 : 0;
}

}  // namespace corvatune
