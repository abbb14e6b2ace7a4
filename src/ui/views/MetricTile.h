#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <functional>

#include "ui/theme/FillShape.h"

class QPainter;

namespace corvatune {

/// A small figure card of the system panel: a tinted dot and title, the value as a large
/// percentage, a one-line caption and a small picture 26 high under it (a sparkline, a bar).
/// Pure functions; main thread (fonts are measured).
struct MetricTile {
    /// Draws the tile's picture into the rectangle it is given.
    using Visual = std::function<void(QPainter&, const QRectF&)>;

    QString title;
    double value = 0;  ///< a fraction 0…1, shown as a percentage
    QColor tint;
    QString caption;
    /// The tile's fill and dot are drawn elsewhere, under it (with its picture, on the GPU): paint
    /// draws the border and the texts only.
    bool shapesElsewhere = false;

    static constexpr double kPadding = 11;
    static constexpr double kRowSpacing = 2;
    static constexpr double kVisualHeight = 26;
    static constexpr double kVisualTopPadding = 4;
    static constexpr double kCornerRadius = 14;

    /// value · 100 rounded to the nearest integer, halves away from zero ("63" for 10/16).
    static QString percentText(double value);

    static QFont titleFont();
    static QFont valueFont();
    static QFont percentSignFont();
    static QFont captionFont();

    /// The tile's natural height (it takes any width offered).
    static double height();
    /// Where the picture goes inside a tile at `rect`.
    static QRectF visualRect(const QRectF& rect);
    /// Whether a tile fits `rect` at all (a squeezed one draws nothing).
    static bool fits(const QRectF& rect);
    /// The tile's faint fill, under everything else it shows, and its tinted dot.
    static FillShape fill(const QRectF& rect);
    FillShape dot(const QRectF& rect) const;

    void paint(QPainter& painter, const QRectF& rect, const Visual& visual) const;
};

}  // namespace corvatune
