/*
 * Turns a frame of the step grid into shapes and paints them with QPainter. The static functions
 * hold the geometry and colours, and paint walks them in layers: playhead column, dim cells, then
 * lane by lane the hits and the outline. Cells and glows come from images that prepareCells and
 * prepareGlows render again only when their inputs change, so both must run before anything is
 * drawn from them.
 */
#include "ui/views/SequencerGridPainter.h"

#include <QPainter>
#include <QPaintDevice>

#include "ui/theme/ShadowImage.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/views/InstrumentColors.h"
#include "ui/views/SequencerLanes.h"

namespace corvatune {
namespace {

constexpr double kBeatCellOpacity = 0.075;
constexpr double kOffBeatCellOpacity = 0.045;
constexpr double kPlayheadOpacity = 0.07;
constexpr double kPlayheadOutlineOpacity = 0.55;
constexpr double kPlayheadSideOverhang = 3.0;
constexpr double kPlayheadEndOverhang = 4.0;
constexpr double kPlayheadRadius = 8.0;
constexpr double kGlowOpacity = 0.3;

double ratioOf(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device != nullptr ? device->devicePixelRatioF() : 1.0;
}

QImage transparentImage(QSizeF size, double devicePixelRatio) {
    // The size is in logical units: 300 by 140 at a ratio of 2 gives 600 by 280 pixels. At least
    // one pixel each way keeps the image valid for a QPainter when the grid is empty.
    QImage image((size * devicePixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

}  // namespace

std::optional<FillShape> SequencerGridPainter::playheadColumn(QSizeF size, const SequencerGridFrame& frame) {
    if (!frame.isPlaying || frame.step < 0 || frame.step >= StepColumns::kSteps) return std::nullopt;
    const StepColumns columns = StepColumns::forWidth(size.width());
    // For a width of 404 the cells are 20 wide, so step 5 starts at 128 and its column runs from
    // 125 to 151.
    const QRectF column(columns.x(static_cast<int>(frame.step)) - kPlayheadSideOverhang, -kPlayheadEndOverhang,
                        columns.cellWidth + 2.0 * kPlayheadSideOverhang, size.height() + 2.0 * kPlayheadEndOverhang);
    return FillShape::solid(column, kPlayheadRadius, Theme::white(kPlayheadOpacity));
}

void SequencerGridPainter::forEachCell(QSizeF size, const SequencerGridFrame& frame, const FillShapeSink& cell) {
    const StepColumns columns = StepColumns::forWidth(size.width());
    for (std::size_t r = 0; r < frame.lanes.size(); ++r) {
        const double y = (frame.rowHeight + frame.rowGap) * static_cast<double>(r);
        for (int i = 0; i < StepColumns::kSteps; ++i) {
            // Steps 0, 4, 8 and 12 fall on the beats. The cells depend on nothing in the frame but
            // lane count, row height and row gap; whatever else is used here must also join the
            // comparison in prepareCells.
            const double opacity = i % 4 == 0 ? kBeatCellOpacity : kOffBeatCellOpacity;
            cell(FillShape::solid(QRectF(columns.x(i), y, columns.cellWidth, frame.rowHeight), kCellRadius,
                                  Theme::white(opacity)));
        }
    }
}

void SequencerGridPainter::forEachLane(QSizeF size, const SequencerGridFrame& frame, const LaneVisitor& visit) {
    const StepColumns columns = StepColumns::forWidth(size.width());
    const QSizeF cell(columns.cellWidth, frame.rowHeight);
    // Asking playheadColumn applies its range check too, so the outline below is placed only for
    // steps 0 to 15.
    const bool playhead = playheadColumn(size, frame).has_value();
    for (std::size_t r = 0; r < frame.lanes.size(); ++r) {
        const Instrument instrument = frame.lanes[r];
        const double y = (frame.rowHeight + frame.rowGap) * static_cast<double>(r);
        const bool muted = frame.muted != nullptr && frame.muted->contains(instrument);
        const auto row = static_cast<std::size_t>(rawValue(instrument));
        // The row bound covers both the grid read here and the glows_ lookup in paintHit, which
        // has the same number of entries.
        if (!muted && frame.grid != nullptr && row < LiveSnapshot::kGridRows) {
            for (int i = 0; i < StepColumns::kSteps; ++i) {
                const float velocity = (*frame.grid)[row][static_cast<std::size_t>(i)];
                if (velocity > 0.0f) visit.hit(QRectF(QPointF(columns.x(i), y), cell), instrument, velocity);
            }
        }
        if (playhead) visit.outline(QRectF(QPointF(columns.x(static_cast<int>(frame.step)), y), cell));
    }
}

FillShape SequencerGridPainter::hitBody(const QRectF& cell, Instrument instrument, float velocity) {
    // Velocities above 1 count as 1. The floor keeps soft hits visible: at 0.5 the alpha runs from
    // 0.725 at the top to 0.525 at the bottom, at 1 from 1.0 to 0.75.
    const double v = std::min(static_cast<double>(velocity), 1.0);
    const QColor color = instrumentColor(instrument);
    return FillShape::gradient(cell, kCellRadius, FillShape::Axis::vertical, cell.top(), cell.bottom(),
                               withAlpha(color, 0.45 + 0.55 * v), withAlpha(color, 0.3 + 0.45 * v));
}

QColor SequencerGridPainter::glowColor(Instrument instrument, float velocity) {
    return withAlpha(instrumentColor(instrument), kGlowOpacity * std::min(static_cast<double>(velocity), 1.0));
}

QColor SequencerGridPainter::outlineColor() { return Theme::white(kPlayheadOutlineOpacity); }

void SequencerGridPainter::paint(QPainter& painter, QSizeF size, const SequencerGridFrame& frame) {
    const double ratio = ratioOf(painter);
    const StepColumns columns = StepColumns::forWidth(size.width());
    prepareCells(size, frame, ratio);
    prepareGlows(QSizeF(columns.cellWidth, frame.rowHeight));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const std::optional<FillShape> column = playheadColumn(size, frame)) column->paint(painter);
    painter.drawImage(QPointF(0.0, 0.0), cells_);
    forEachLane(size, frame,
                {[&](const QRectF& cell, Instrument instrument, float velocity) {
                     paintHit(painter, cell, instrument, velocity);
                 },
                 [&](const QRectF& cell) {
                     painter.setBrush(Qt::NoBrush);
                     painter.setPen(QPen(outlineColor(), kPlayheadOutlineWidth));
                     painter.drawPath(roundedRect(cell, kCellRadius));
                 }});
    painter.restore();
}

void SequencerGridPainter::paintHit(QPainter& painter, const QRectF& cell, Instrument instrument,
                                    float velocity) const {
    const double v = std::min(static_cast<double>(velocity), 1.0);
    const Glow& glow = glows_[static_cast<std::size_t>(rawValue(instrument))];
    // The glow image is in the full lane colour, so velocity enters as opacity, by the same
    // product as in glowColor. One image thus serves every velocity.
    painter.setOpacity(kGlowOpacity * v);
    painter.drawImage(cell.topLeft() + glow.origin, glow.image);
    // The body carries its velocity in its own alpha and would be dimmed twice at the glow's
    // opacity.
    painter.setOpacity(1.0);
    hitBody(cell, instrument, velocity).paint(painter);
}

void SequencerGridPainter::prepareCells(QSizeF size, const SequencerGridFrame& frame, double devicePixelRatio) {
    const int lanes = static_cast<int>(frame.lanes.size());
    // These are the inputs of forEachCell plus the pixel ratio. Step, hits and mutes are left out
    // because they do not alter the dim cells, so playback alone never renders this image again.
    if (!cells_.isNull() && cellsSize_ == size && cellsLanes_ == lanes && cellsRowHeight_ == frame.rowHeight &&
        cellsRowGap_ == frame.rowGap && cellsRatio_ == devicePixelRatio) {
        return;
    }
    cellsSize_ = size;
    cellsLanes_ = lanes;
    cellsRowHeight_ = frame.rowHeight;
    cellsRowGap_ = frame.rowGap;
    cellsRatio_ = devicePixelRatio;
    cells_ = transparentImage(size, devicePixelRatio);

    QPainter painter(&cells_);
    painter.setRenderHint(QPainter::Antialiasing);
    forEachCell(size, frame, [&](const FillShape& cell) { cell.paint(painter); });
}

// The glow is soft enough that one image at layout resolution serves every screen.
void SequencerGridPainter::prepareGlows(QSizeF cell) {
    // The first image stands for all, since the loop below renders them together for one cell
    // size.
    if (!glows_[0].image.isNull() && glowCell_ == cell) return;
    glowCell_ = cell;
    // Built at the origin so that paintHit can move the image to any cell by adding the cell's
    // corner to glow.origin.
    const QPainterPath shape = roundedRect(QRectF(QPointF(0.0, 0.0), cell), kCellRadius);
    for (std::size_t row = 0; row < glows_.size(); ++row) {
        Glow& glow = glows_[row];
        glow.image = renderShadow(shape, instrumentColor(static_cast<Instrument>(row)), kGlowBlur, &glow.origin);
    }
}

}  // namespace corvatune
