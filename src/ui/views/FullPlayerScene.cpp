/*
 * Draws the stored frame from back to front: background, card picture, the panels' moving parts,
 * then the hero's picture with its dots. An empty rectangle skips its part. One shape batch serves
 * both the panels and the dots, so it is cleared and given a new origin before each use.
 */
#include "ui/views/FullPlayerScene.h"

#include "ui/gpu/ScissorScope.h"
#include "ui/views/FrameStatistics.h"
#include "ui/views/NowPlayingThumbnail.h"

namespace corvatune {

void FullPlayerScene::paint(QSizeF size, double pixelRatio) {
    const FrameStatistics::LayerScope timing(FrameLayer::scene);
    background_.draw(frame_.background, size, pixelRatio);
    cards_.draw(frame_.cards, QRectF(QPointF(0, 0), size), size);
    if (!frame_.system.isEmpty()) {
        system_.draw(frame_.systemInputs, frame_.system.size(), frame_.system.topLeft(), size, pixelRatio);
    }
    shapes_.clear();
    shapes_.setOrigin({});
    for (const FillShape& shape : frame_.panelShapes) shapes_.add(shape);
    shapes_.draw(size, pixelRatio);
    if (!frame_.thumbnail.isEmpty()) {
        thumbnail_.draw(frame_.picture, frame_.thumbnail, NowPlayingThumbnail::backdrop(frame_.thumbnail.size()), size,
                        pixelRatio);
    }
    if (!frame_.sequencerClip.isEmpty()) {
        // The grid is drawn at its full size and cut to the clip, so a partly hidden grid is not
        // squeezed.
        const ScissorScope cut(frame_.sequencerClip, size, pixelRatio);
        sequencer_.draw(frame_.sequencer.frame(), frame_.sequencerGrid.size(), frame_.sequencerGrid.topLeft(), size,
                        pixelRatio);
    }

    if (frame_.hero.isEmpty()) return;
    const ScissorScope cut(frame_.hero, size, pixelRatio);
    picture_.draw(frame_.picture, frame_.hero.size(), frame_.hero.topLeft(), false, true, size, pixelRatio);
    shapes_.clear();
    // The dots are in the card's coordinates: with the card at x = 20, a dot centred at x = 29
    // lands at 49.
    shapes_.setOrigin(frame_.hero.topLeft());
    for (const LegendDot& dot : frame_.legend) shapes_.addCircle(dot.centre, dot.radius, dot.color);
    shapes_.draw(size, pixelRatio);
}

void FullPlayerScene::releaseGpu() {
    background_.release();
    shapes_.release();
    cards_.release();
    picture_.release();
    system_.release();
    sequencer_.release();
    thumbnail_.release();
}

}  // namespace corvatune
