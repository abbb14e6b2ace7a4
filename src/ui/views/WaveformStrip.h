#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"
#include "ui/views/LevelBars.h"

namespace corvatune {

/// The output-level history as a strip of its own (the mini player's level meter): the same bars
/// as the visualiser's history strip, with a chosen bar width and gap, no labels and no marker.
/// Main thread for the widget; `paint` on any thread owning the painter.
class WaveformStrip : public QWidget {
    Q_OBJECT
public:
    WaveformStrip(double barWidth, double gap, QWidget* parent = nullptr);

    void setFrame(std::span<const float> history, const Theme::Accent& accent);
    /// While on, the strip paints nothing: a GPU scene draws its bars under it, from `forEachShape`.
    void setDrawnElsewhere(bool elsewhere);
    /// The bars as they stand, in the strip's coordinates.
    void forEachShape(const FillShapeSink& shape) const;

    /// The bars for a strip of `size`: as many as fit (at least 8), standing at 64 % of the height.
    static LevelBars bars(QSizeF size, double barWidth, double gap);
    /// The bars of a strip of `size` showing `history`, in drawing order: what both renderers draw.
    static void forEachShape(QSizeF size, std::span<const float> history, const Theme::Accent& accent, double barWidth,
                             double gap, const FillShapeSink& shape);
    static void paint(QPainter& painter, QSizeF size, std::span<const float> history, const Theme::Accent& accent,
                      double barWidth, double gap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<float> history_;
    QImage picture_;  // the bars, painted into an image where they are written straight to pixels
    Theme::Accent accent_;
    double barWidth_;
    double gap_;
    bool drawnElsewhere_ = false;
};

}  // namespace corvatune
