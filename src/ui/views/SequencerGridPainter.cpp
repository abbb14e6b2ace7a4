#include "ui/views/SequencerGridPainter.h"

#include <QLinearGradient>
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

void SequencerGridPainter::paint(QPainter& painter, QSizeF size, const SequencerGridFrame& frame) {
    const double ratio = ratioOf(painter);
    const StepColumns columns = StepColumns::forWidth(size.width());
    const QSizeF cell(columns.cellWidth, frame.rowHeight);
    prepareCells(size, frame, ratio);
    prepareGlows(cell);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool playhead = frame.isPlaying && frame.step >= 0 && frame.step < StepColumns::kSteps;
    const int step = static_cast<int>(frame.step);
    if (playhead) paintPlayheadColumn(painter, size, columns.x(step), columns.cellWidth);
    painter.drawImage(QPointF(0.0, 0.0), cells_);

    for (std::size_t r = 0; r < frame.lanes.size(); ++r) {
        const Instrument instrument = frame.lanes[r];
        const double y = (frame.rowHeight + frame.rowGap) * static_cast<double>(r);
        const bool muted = frame.muted != nullptr && frame.muted->contains(instrument);
        const auto row = static_cast<std::size_t>(rawValue(instrument));
        if (!muted && frame.grid != nullptr && row < LiveSnapshot::kGridRows) {
            for (int i = 0; i < StepColumns::kSteps; ++i) {
                const float velocity = (*frame.grid)[row][static_cast<std::size_t>(i)];
                if (velocity > 0.0f) paintHit(painter, QRectF(QPointF(columns.x(i), y), cell), instrument, velocity);
            }
        }
        if (playhead) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::white(kPlayheadOutlineOpacity), 1.0));
            painter.drawPath(roundedRect(QRectF(QPointF(columns.x(step), y), cell), kCellRadius));
        }
    }
    painter.restore();
}

void SequencerGridPainter::paintPlayheadColumn(QPainter& painter, QSizeF size, double x, double cellWidth) const {
    const QRectF column(x - kPlayheadSideOverhang, -kPlayheadEndOverhang, cellWidth + 2.0 * kPlayheadSideOverhang,
                        size.height() + 2.0 * kPlayheadEndOverhang);
    painter.fillPath(roundedRect(column, kPlayheadRadius), Theme::white(kPlayheadOpacity));
}

void SequencerGridPainter::paintHit(QPainter& painter, const QRectF& cell, Instrument instrument,
                                    float velocity) const {
    const double v = std::min(static_cast<double>(velocity), 1.0);
    const QColor color = instrumentColor(instrument);
    const Glow& glow = glows_[static_cast<std::size_t>(rawValue(instrument))];
    painter.setOpacity(kGlowOpacity * v);
    painter.drawImage(cell.topLeft() + glow.origin, glow.image);
    painter.setOpacity(1.0);

    QLinearGradient body(0.0, cell.top(), 0.0, cell.bottom());
    body.setColorAt(0.0, withAlpha(color, 0.45 + 0.55 * v));
    body.setColorAt(1.0, withAlpha(color, 0.3 + 0.45 * v));
    painter.fillPath(roundedRect(cell, kCellRadius), body);
}

void SequencerGridPainter::prepareCells(QSizeF size, const SequencerGridFrame& frame, double devicePixelRatio) {
    const int lanes = static_cast<int>(frame.lanes.size());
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
    const StepColumns columns = StepColumns::forWidth(size.width());
    for (int r = 0; r < lanes; ++r) {
        const double y = (frame.rowHeight + frame.rowGap) * r;
        for (int i = 0; i < StepColumns::kSteps; ++i) {
            const double opacity = i % 4 == 0 ? kBeatCellOpacity : kOffBeatCellOpacity;
            painter.fillPath(roundedRect(QRectF(columns.x(i), y, columns.cellWidth, frame.rowHeight), kCellRadius),
                             Theme::white(opacity));
        }
    }
}

// The glow is soft enough that one image at layout resolution serves every screen.
void SequencerGridPainter::prepareGlows(QSizeF cell) {
    if (!glows_[0].image.isNull() && glowCell_ == cell) return;
    glowCell_ = cell;
    const QPainterPath shape = roundedRect(QRectF(QPointF(0.0, 0.0), cell), kCellRadius);
    for (std::size_t row = 0; row < glows_.size(); ++row) {
        Glow& glow = glows_[row];
        glow.image = renderShadow(shape, instrumentColor(static_cast<Instrument>(row)), kGlowBlur, &glow.origin);
    }
}

}  // namespace corvatune
