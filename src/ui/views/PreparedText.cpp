/*
 * Lays a text out once per text and font, then draws the kept layout on later calls. The other
 * methods all go through get, which searches one process-wide hash and lays out only what it does
 * not find. That hash has no lock, so calls must not overlap.
 */
#include "ui/views/PreparedText.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

namespace corvatune {
namespace {

constexpr qsizetype kMaximumCached = 512;

struct Key {
    QString text;
    QFont font;
    friend bool operator==(const Key&, const Key&) = default;
};

size_t qHash(const Key& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.text, key.font); }

QHash<Key, QStaticText>& cache() {
    static QHash<Key, QStaticText> texts;
    return texts;
}

}  // namespace

const QStaticText& PreparedText::get(const QString& text, const QFont& font) {
    auto& texts = cache();
    Key key{text, font};
    const auto found = texts.constFind(key);
    if (found != texts.constEnd()) return *found;
    // Clearing destroys the layouts behind references handed out earlier, so finish with a
    // returned reference before the next call to get.
    if (texts.size() >= kMaximumCached) texts.clear();
    QStaticText prepared(text);
    prepared.setTextFormat(Qt::PlainText);
    prepared.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.prepare(QTransform(), font);
    return *texts.insert(std::move(key), std::move(prepared));
}

QSizeF PreparedText::size(const QString& text, const QFont& font) { return get(text, font).size(); }

void PreparedText::draw(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text,
                        const QFont& font, const QColor& color) {
    const QStaticText& prepared = get(text, font);
    const QSizeF size = prepared.size();
    // Left is the fallback, and centring wins if both flags are set: a text 40 wide in a box from
    // 0 to 100 starts at 50 - 20 = 30.
    double x = box.left();
    if (alignment & Qt::AlignRight) x = box.right() - size.width();
    if (alignment & Qt::AlignHCenter) x = box.center().x() - size.width() / 2;
    const double y = box.center().y() - size.height() / 2;
    // The painter needs the font the layout was prepared with, or Qt would lay the text out again.
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(x, y), prepared);
}

void PreparedText::drawOnBaseline(QPainter& painter, QPointF baselineStart, const QString& text, const QFont& font,
                                  const QColor& color) {
    // A static text is placed by its top-left corner, the first line's ascent above its baseline.
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(baselineStart.x(), baselineStart.y() - QFontMetricsF(font).ascent()), get(text, font));
}

}  // namespace corvatune
