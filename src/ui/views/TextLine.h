#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace corvatune {

/// One line of text in a fixed font and colour, drawn without any style machinery. It repaints
/// only when its text or colour really changes, so a panel can hand it the same text every frame
/// at no cost. Too long a text is cut with an ellipsis (never wrapped). Digits keep one width in
/// the system font used here, so counters do not jitter. Main thread only.
class TextLine : public QWidget {
    Q_OBJECT
public:
    TextLine(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment = Qt::AlignLeft,
             QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const QColor& color);
    void setStrikeOut(bool strikeOut);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    bool strikeOut() const { return font_.strikeOut(); }

    /// The width the text needs and the font's line height.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    /// Draws `text` in `rect` the way a TextLine does (for views that paint their own text).
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color, Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor color_;
    Qt::Alignment alignment_;
};

}  // namespace corvatune
