#include "ui/views/SequencerGridGpu.h"

namespace corvatune {

void SequencerGridGpu::draw(const SequencerGridFrame& frame, QSizeF gridSize, QPointF origin, QSizeF surfaceSize,
                            double pixelRatio) {
    using Painter = SequencerGridPainter;
    shapes_.clear();
    shapes_.setOrigin(origin);
    if (const std::optional<FillShape> column = Painter::playheadColumn(gridSize, frame)) shapes_.add(*column);
    Painter::forEachCell(gridSize, frame, [this](const FillShape& cell) { shapes_.add(cell); });
    Painter::forEachLane(gridSize, frame,
                         {[this](const QRectF& cell, Instrument instrument, float velocity) {
                              shapes_.addBlurredRect(cell, Painter::kCellRadius, Painter::kGlowBlur / 2,
                                                     Painter::glowColor(instrument, velocity));
                              shapes_.add(Painter::hitBody(cell, instrument, velocity));
                          },
                          [this](const QRectF& cell) {
                              shapes_.addOutline(cell, Painter::kCellRadius, Painter::kPlayheadOutlineWidth,
                                                 Painter::outlineColor());
                          }});
    shapes_.draw(surfaceSize, pixelRatio);
}

}  // namespace corvatune
