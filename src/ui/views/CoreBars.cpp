#include "ui/views/CoreBars.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/PreparedText.h"

namespace corvatune {
namespace {

constexpr double kFlashThreshold = 0.03;
constexpr double kBrightLabelFlash = 0.1;
constexpr double kDotDiameter = 4;

double clampedLoad(double load) { return load > 0 ? std::min(load, 1.0) : 0.0; }

QColor whiteAtClamped(double opacity) { return whiteAt(std::clamp(opacity, 0.0, 1.0)); }

}  // namespace

double CoreBars::barWidth(double width) const {
    const auto n = static_cast<double>(loads.size());
    return n > 0 ? (width - gap * (n - 1)) / n : 0.0;
}

QRectF CoreBars::trackRect(const QRectF& rect, std::size_t index) const {
    const double bw = barWidth(rect.width());
    return {rect.left() + (bw + gap) * static_cast<double>(index), rect.top(), bw, rect.height() - kLabelHeight};
}

QRectF CoreBars::fillRect(const QRectF& rect, std::size_t index) const {
    const QRectF track = trackRect(rect, index);
    const double f = std::max(track.height() * clampedLoad(loads[index]), track.width());
    return {track.left(), track.bottom() - f, track.width(), f};
}

double CoreBars::flash(std::size_t index) const { return index < flashes.size() ? std::min(flashes[index], 1.0) : 0.0; }

bool CoreBars::showsLabel(const QRectF& rect, std::size_t index) const {
    return barWidth(rect.width()) >= kMinimumLabelledWidth && index < names.size();
}

void CoreBars::paint(QPainter& painter, const QRectF& rect) const {
    const double bw = barWidth(rect.width());
    if (loads.empty() || !(bw > 0)) return;
    const double radius = bw / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QFont labelFont = systemFont(8.5, QFont::Medium);
    for (std::size_t i = 0; i < loads.size(); ++i) {
        const QRectF track = trackRect(rect, i);
        const QRectF fill = fillRect(rect, i);
        const double f = flash(i);
        if (track.height() > 0) painter.fillPath(roundedRect(track, radius), whiteAt(0.07));
        QLinearGradient gradient(0, track.bottom(), 0, fill.top());
        gradient.setColorAt(0.0, colors[0]);
        gradient.setColorAt(1.0, colors[1]);
        painter.fillPath(roundedRect(fill, radius), gradient);
        if (f > kFlashThreshold) {
            if (track.height() > 0) painter.fillPath(roundedRect(track, radius), whiteAtClamped(0.42 * f));
            painter.setBrush(whiteAtClamped(f));
            painter.drawEllipse(QPointF(fill.center().x(), fill.top() - 6), kDotDiameter / 2, kDotDiameter / 2);
        }
        if (showsLabel(rect, i)) {
            const QRectF label(track.left(), rect.bottom() - 5 - 8, track.width(), 16);
            PreparedText::draw(painter, label, Qt::AlignHCenter, names[i], labelFont,
                               f > kBrightLabelFlash ? Theme::text : Theme::text3);
            painter.setPen(Qt::NoPen);
        }
    }
    painter.restore();
}

}  // namespace corvatune
