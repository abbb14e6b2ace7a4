#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

namespace corvatune {

/// One-line texts laid out once and reused on every later frame. Views that repaint each display
/// frame draw the same few labels and figures over and over; laying a text out costs far more than
/// drawing its glyphs, so the layouts are kept, keyed by text and font. The cache forgets
/// everything once it holds a few hundred texts (changing figures keep adding new ones).
/// One thread at a time: the main thread, or a pool thread painting while the main thread waits
/// for it (fonts and their layouts belong to the GUI thread).
struct PreparedText {
    /// The laid-out text; its size is the text's advance by the font's line height.
    static const QStaticText& get(const QString& text, const QFont& font);
    static QSizeF size(const QString& text, const QFont& font);

    /// Draws `text` inside `box`, horizontally as `alignment` says (left, right or centred) and
    /// vertically centred on the box, like a one-line label.
    static void draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text,
                     const QFont& font, const QColor& color);
    /// Draws `text` with its baseline starting at `baselineStart`.
    static void drawOnBaseline(QPainter& painter, QPointF baselineStart, const QString& text, const QFont& font,
                               const QColor& color);
};

}  // namespace corvatune
