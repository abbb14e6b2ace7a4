/*
 * Draws the mini player's GPU layers from back to front: background, tile shadows, live picture,
 * then the bars and glow. It reads only the last frame it was given, whose coordinates are already
 * the view's.
 */
#include "ui/views/MiniPlayerScene.h"

#include "ui/views/FrameStatistics.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniView.h"
#include "ui/views/VisualEffectBackground.h"

namespace corvatune {

void MiniPlayerScene::addBackground(ShapeBatch& shapes, QSizeF size, const Theme::Accent& accent) {
    const QRectF canvas(QPointF(0, 0), size);
    shapes.addRoundedRect(canvas, 0, Theme::bg);
    shapes.addRoundedRect(canvas, 0, VisualEffectBackground::fill(VisualEffectBackground::Material::hudWindow));
    shapes.addLinearGradient(canvas, canvas.topLeft(), canvas.bottomRight(), MiniView::washStops(accent));
}

void MiniPlayerScene::paint(QSizeF size, double pixelRatio) {
    const FrameStatistics::LayerScope timing(FrameLayer::scene);
    shapes_.clear();
    shapes_.setOrigin({});
    addBackground(shapes_, size, frame_.accent);
    shapes_.draw(size, pixelRatio);
    for (std::size_t i = 0; i < shadows_.size(); ++i) {
        const Image& shadow = frame_.tileShadows[i];
        // A shadow without an image is skipped, which also covers a frame not yet filled in.
        if (shadow.image.isNull()) continue;
        // Image pixels become view units here: 272 pixels at a ratio of 2 cover 136 units.
        const QSizeF logical = QSizeF(shadow.image.size()) / shadow.image.devicePixelRatio();
        shadows_[i].draw(shadow.image, QRectF(shadow.origin, logical), size);
    }
    if (!frame_.tile.isEmpty()) {
        tile_.draw(frame_.picture, frame_.tile, MiniArtworkTile::backdrop(frame_.tile.size()), size, pixelRatio);
    }
    // The batch is used twice per paint. Without this clear, the background would be drawn again,
    // over the shadows and picture.
    shapes_.clear();
    for (const FillShape& shape : frame_.shapes) shapes_.add(shape);
    shapes_.draw(size, pixelRatio);
}

void MiniPlayerScene::releaseGpu() {
    shapes_.release();
    for (ImageLayer& shadow : shadows_) shadow.release();
    tile_.release();
}

}  // namespace corvatune
