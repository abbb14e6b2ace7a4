#include "ui/views/FullPlayerScene.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>

#include "ui/views/FrameStatistics.h"
#include "ui/views/NowPlayingThumbnail.h"

namespace corvatune {
namespace {

// Limits drawing to `rect` (logical) of a surface of `size` at `pixelRatio`; GL counts rows up.
void scissorTo(const QRectF& rect, QSizeF size, double pixelRatio) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    const QRect pixels(QPoint(static_cast<int>(std::lround(rect.left() * pixelRatio)),
                              static_cast<int>(std::lround(rect.top() * pixelRatio))),
                       QPoint(static_cast<int>(std::lround(rect.right() * pixelRatio)) - 1,
                              static_cast<int>(std::lround(rect.bottom() * pixelRatio)) - 1));
    const int height = static_cast<int>(std::lround(size.height() * pixelRatio));
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(pixels.left(), height - pixels.bottom() - 1, pixels.width(), pixels.height());
}

}  // namespace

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
    thumbnail_.draw(frame_.picture, frame_.thumbnail, size, pixelRatio);
    if (!frame_.sequencerClip.isEmpty()) {
        scissorTo(frame_.sequencerClip, size, pixelRatio);
        sequencer_.draw(frame_.sequencer.frame(), frame_.sequencerGrid.size(), frame_.sequencerGrid.topLeft(), size,
                        pixelRatio);
        QOpenGLContext::currentContext()->functions()->glDisable(GL_SCISSOR_TEST);
    }

    if (frame_.hero.isEmpty()) return;
    scissorTo(frame_.hero, size, pixelRatio);
    picture_.draw(frame_.picture, frame_.hero.size(), frame_.hero.topLeft(), false, true, size, pixelRatio);
    shapes_.clear();
    shapes_.setOrigin(frame_.hero.topLeft());
    for (const LegendDot& dot : frame_.legend) shapes_.addCircle(dot.centre, dot.radius, dot.color);
    shapes_.draw(size, pixelRatio);
    QOpenGLContext::currentContext()->functions()->glDisable(GL_SCISSOR_TEST);
}

// The picture is drawn straight onto the surface, cut to the tile's rounded shape. The widget
// paints it into a layer of its own first, where the ribbon's light adds into the tile's dark
// fill rather than into the glass beneath: within the ribbon the two differ by a few levels. A
// layer of its own on the GPU would cost a software rasteriser a finished frame per switch of
// framebuffer, many times what the whole scene costs.
void FullPlayerScene::Thumbnail::draw(const VisualizerCanvas::Frame& frame, const QRectF& tile, QSizeF size,
                                      double pixelRatio) {
    if (tile.isEmpty()) return;
    const SurfaceProgram::ClipScope rounded(tile, NowPlayingThumbnail::kCornerRadius);
    shapes.clear();
    shapes.setOrigin(tile.topLeft());
    shapes.add(NowPlayingThumbnail::backdrop(tile.size()));
    shapes.draw(size, pixelRatio);
    scissorTo(tile, size, pixelRatio);
    picture.draw(frame, tile.size(), tile.topLeft(), true, true, size, pixelRatio);
    QOpenGLContext::currentContext()->functions()->glDisable(GL_SCISSOR_TEST);
}

void FullPlayerScene::Thumbnail::release() {
    shapes.release();
    picture.release();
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
