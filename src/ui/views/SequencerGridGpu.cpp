#include "ui/views/SequencerGridGpu.h"

#include <vector>

namespace corvatune {

// A lane's glows go down before its bodies (where the painter lays each hit's glow and body in
// turn): the glows are drawn by a program of their own, and one call per lane instead of two per
// hit matters to a software rasteriser. A glow reaches a neighbour's body only at its faint edge.
void SequencerGridGpu::draw(const SequencerGridFrame& frame, QSizeF gridSize, QPointF origin, QSizeF surfaceSize,
                            double pixelRatio) {
    using Painter = SequencerGridPainter;
    shapes_.clear();
    shapes_.setOrigin(origin);
    if (const std::optional<FillShape> column = Painter::playheadColumn(gridSize, frame)) shapes_.add(*column);
    Painter::forEachCell(gridSize, frame, [this](const FillShape& cell) { shapes_.add(cell); });
    std::vector<FillShape> bodies;
    double lane = -1;
    const auto layBodies = [&] {
        for (const FillShape& body : bodies) shapes_.add(body);
        bodies.clear();
    };
    Painter::forEachLane(gridSize, frame,
                         {[&](const QRectF& cell, Instrument instrument, float velocity) {
                              if (cell.top() != lane) layBodies();
                              lane = cell.top();
                              shapes_.addBlurredRect(cell, Painter::kCellRadius, Painter::kGlowBlur / 2,
                                                     Painter::glowColor(instrument, velocity));
                              bodies.push_back(Painter::hitBody(cell, instrument, velocity));
                          },
                          [&](const QRectF& cell) {
                              layBodies();
                              shapes_.addOutline(cell, Painter::kCellRadius, Painter::kPlayheadOutlineWidth,
                                                 Painter::outlineColor());
                          }});
    layBodies();
    shapes_.draw(surfaceSize, pixelRatio);
}

}  // namespace corvatune
