/*
 * Turns a symbol name into one filled outline. The name selects a drawing function from a constant
 * table, the function gathers strokes and fills in a Pen, and the merged path is cached per thread
 * for that symbol and weight. Cached paths stay in unit coordinates, so position, size and colour
 * come in only when painting. The waveform's line data feeds both its own symbol and outside
 * callers.
 */
#include "ui/theme/SymbolPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <map>
#include <utility>
#include <cmath>
#include <numbers>

namespace corvatune {
namespace {

// Every symbol is drawn in a unit square from (-0.5, -0.5) to (0.5, 0.5), y downwards, and is
// gathered into one outline first: filling that once keeps a translucent colour even where
// strokes cross, as a single glyph would look.
struct Pen {
    // In unit coordinates and read at each stroke, so a change affects only the strokes that
    // follow.
    double width;
    QPainterPath shape{};

    void stroke(const QPainterPath& path) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // United rather than appended: under the path's default odd-even fill, overlapping strokes
        // would otherwise cancel into holes.
        shape = shape.united(stroker.createStroke(path));
    }
    void line(QPointF from, QPointF to) {
        QPainterPath path(from);
        path.lineTo(to);
        stroke(path);
    }
    void polyline(std::initializer_list<QPointF> points) {
        QPainterPath path;
        path.addPolygon(QPolygonF(points));
        stroke(path);
    }
    void fill(const QPainterPath& path) {
        // The stroke is centred on the edge, so a filled shape grows by half the width on each
        // side: at 0.08, an edge at -0.3 reaches -0.34.
        stroke(path);  // the round-joined outline softens the corners of filled shapes
        shape = shape.united(path);
    }
};

QPainterPath polygonPath(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Closing gives the last corner a join like the others; an open path would end in two caps.
    path.closeSubpath();
    return path;
}

void drawPlay(Pen& pen) { pen.fill(polygonPath({{-0.3, -0.4}, {0.4, 0.0}, {-0.3, 0.4}})); }

// The stroke added by fill eats into the gap between the bars: 0.24 as drawn, 0.16 at the regular
// weight.
void drawPause(Pen& pen) {
    QPainterPath path;
    path.addRoundedRect(QRectF(-0.34, -0.4, 0.22, 0.8), 0.05, 0.05);
    path.addRoundedRect(QRectF(0.12, -0.4, 0.22, 0.8), 0.05, 0.05);
    pen.fill(path);
}

void drawXmark(Pen& pen) {
    pen.line({-0.32, -0.32}, {0.32, 0.32});
    pen.line({0.32, -0.32}, {-0.32, 0.32});
}

void drawMinus(Pen& pen) { pen.line({-0.34, 0.0}, {0.34, 0.0}); }

void drawPlus(Pen& pen) {
    drawMinus(pen);
    pen.line({0.0, -0.34}, {0.0, 0.34});
}

void drawCheckmark(Pen& pen) { pen.polyline({{-0.36, 0.02}, {-0.1, 0.3}, {0.38, -0.32}}); }

void drawChevronDown(Pen& pen) { pen.polyline({{-0.34, -0.14}, {0.0, 0.2}, {0.34, -0.14}}); }

void drawChevronUpDown(Pen& pen) {
    pen.polyline({{-0.24, -0.1}, {0.0, -0.36}, {0.24, -0.1}});
    pen.polyline({{-0.24, 0.1}, {0.0, 0.36}, {0.24, 0.1}});
}

void drawExpand(Pen& pen) {
    pen.line({-0.36, -0.36}, {-0.06, -0.06});
    pen.polyline({{-0.36, -0.08}, {-0.36, -0.36}, {-0.08, -0.36}});
    pen.line({0.06, 0.06}, {0.36, 0.36});
    pen.polyline({{0.36, 0.08}, {0.36, 0.36}, {0.08, 0.36}});
}

void drawCompressVertical(Pen& pen) {
    pen.line({-0.42, -0.42}, {0.42, -0.42});
    pen.line({-0.42, 0.42}, {0.42, 0.42});
    pen.line({0.0, -0.28}, {0.0, -0.04});
    pen.polyline({{-0.14, -0.16}, {0.0, -0.04}, {0.14, -0.16}});
    pen.line({0.0, 0.28}, {0.0, 0.04});
    pen.polyline({{-0.14, 0.16}, {0.0, 0.04}, {0.14, 0.16}});
}

void drawPipEnter(Pen& pen) {
    QPainterPath frame;
    frame.addRoundedRect(QRectF(-0.46, -0.36, 0.92, 0.72), 0.1, 0.1);
    pen.stroke(frame);
    QPainterPath inset;
    inset.addRoundedRect(QRectF(0.02, 0.02, 0.3, 0.22), 0.04, 0.04);
    pen.fill(inset);
    pen.line({-0.28, -0.2}, {-0.06, -0.02});
    pen.polyline({{-0.2, -0.02}, {-0.06, -0.02}, {-0.06, -0.16}});
}

void drawGear(Pen& pen) {
    constexpr int kTeeth = 8;
    QPolygonF outline;
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Four vertices per tooth, 32 in all, stand 11.25 degrees apart. The first two of each
        // four lie on the outer radius and the next two on the inner one, so the first tooth's tip
        // runs from 5.625 to 16.875 degrees.
        const double angle = (i + 0.5) * std::numbers::pi / (kTeeth * 2);
        const double radius = (i % 4 == 0 || i % 4 == 1) ? 0.46 : 0.34;
        outline << QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    QPainterPath gear;
    gear.addPolygon(outline);
    gear.closeSubpath();
    // Stroked, not filled, so the space between rim and hub stays open.
    pen.stroke(gear);
    QPainterPath hub;
    hub.addEllipse(QPointF(0.0, 0.0), 0.13, 0.13);
    pen.stroke(hub);
}

QPainterPath speakerBody(double shift) {
    return polygonPath({{-0.44 + shift, -0.13}, {-0.27 + shift, -0.13}, {-0.05 + shift, -0.36},
                        {-0.05 + shift, 0.36}, {-0.27 + shift, 0.13}, {-0.44 + shift, 0.13}});
}

void drawArc(Pen& pen, QPointF centre, double radius, double spanDegrees) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Without this move, arcTo would first draw a line from the path's origin to the start of the
    // arc. Angles count from the positive x axis, so a span of 90 runs from -45 to 45 and opens
    // evenly to the right.
    arc.arcMoveTo(box, -spanDegrees / 2);
    arc.arcTo(box, -spanDegrees / 2, spanDegrees);
    pen.stroke(arc);
}

void drawSpeakerSlash(Pen& pen) {
    pen.fill(speakerBody(0.0));
    pen.line({-0.4, -0.44}, {0.42, 0.4});
}

void drawSpeakerWave1(Pen& pen) {
    pen.fill(speakerBody(0.0));
    drawArc(pen, {-0.05, 0.0}, 0.2, 90);
}

void drawSpeakerWave2(Pen& pen) {
    drawSpeakerWave1(pen);
    drawArc(pen, {-0.05, 0.0}, 0.38, 100);
}

void drawPin(Pen& pen, bool filled) {
    QPainterPath body;
    body.addRoundedRect(QRectF(-0.18, -0.46, 0.36, 0.1), 0.04, 0.04);
    body.addPolygon(QPolygonF({{-0.12, -0.36}, {0.12, -0.36}, {0.16, 0.0}, {-0.16, 0.0}}));
    body.closeSubpath();
    body.addRoundedRect(QRectF(-0.28, 0.0, 0.56, 0.1), 0.04, 0.04);
    QPainterPath needle(QPointF(0.0, 0.1));
    needle.lineTo(0.0, 0.46);
    QTransform tilt;
    // With y pointing down, a positive angle turns clockwise, which swings the needle's tip from
    // (0, 0.46) to about (-0.23, 0.40).
    tilt.rotate(30);
    if (filled) {
        // The head, body and base touch at y = -0.36 and y = 0; simplified resolves them into one
        // outline before the stroker follows it.
        pen.fill(tilt.map(body.simplified()));
    } else {
        pen.stroke(tilt.map(body.simplified()));
    }
    pen.stroke(tilt.map(needle));
}

void drawPinFill(Pen& pen) { drawPin(pen, true); }

void drawPinSlash(Pen& pen) {
    drawPin(pen, false);
    pen.line({-0.42, -0.42}, {0.42, 0.42});
}

void drawMoonZzz(Pen& pen) {
    QPainterPath moon;
    moon.addEllipse(QPointF(-0.08, 0.08), 0.38, 0.38);
    QPainterPath bite;
    bite.addEllipse(QPointF(0.14, -0.1), 0.3, 0.3);
    // The bite lies up and to the right of the moon's centre, leaving a crescent whose hollow
    // faces the z.
    pen.fill(moon.subtracted(bite));
    // The z is drawn thinner, 0.056 instead of 0.08 at the regular weight, and the old width is
    // put back for whatever is drawn next.
    const double regular = std::exchange(pen.width, pen.width * 0.7);
    pen.polyline({{0.2, -0.46}, {0.42, -0.46}, {0.2, -0.24}, {0.42, -0.24}});
    pen.width = regular;
}

void drawWaveform(Pen& pen) {
    for (const QLineF& stroke : waveformStrokes()) pen.line(stroke.p1(), stroke.p2());
}

// An entry's address also serves as part of the outline cache's key, so entries must stay where
// they are.
struct Symbol {
    QStringView name;
    void (*draw)(Pen&);
};

// Keep the size equal to the number of entries: too small fails to compile, too large leaves
// entries with a null draw function.
constexpr std::array<Symbol, 19> kSymbols{{
    {u"play.fill", drawPlay},
    {u"pause.fill", drawPause},
    {u"xmark", drawXmark},
    {u"minus", drawMinus},
    {u"plus", drawPlus},
    {u"checkmark", drawCheckmark},
    {u"chevron.down", drawChevronDown},
    {u"chevron.up.chevron.down", drawChevronUpDown},
    {u"arrow.up.left.and.arrow.down.right", drawExpand},
    {u"rectangle.compress.vertical", drawCompressVertical},
    {u"pip.enter", drawPipEnter},
    {u"gearshape", drawGear},
    {u"speaker.slash.fill", drawSpeakerSlash},
    {u"speaker.wave.1.fill", drawSpeakerWave1},
    {u"speaker.wave.2.fill", drawSpeakerWave2},
    {u"pin.fill", drawPinFill},
    {u"pin.slash", drawPinSlash},
    {u"moon.zzz.fill", drawMoonZzz},
    {u"waveform", drawWaveform},
}};

// Exact, case-sensitive match by linear search. The result points into the static table and stays
// valid.
const Symbol* find(QStringView name) {
    for (const Symbol& symbol : kSymbols) {
        if (symbol.name == name) return &symbol;
    }
    return nullptr;
}

double symbolStrokeWidthOf(SymbolWeight weight) {
    switch (weight) {
        case SymbolWeight::regular: return 0.08;
        case SymbolWeight::medium: return 0.095;
        case SymbolWeight::semibold: return 0.11;
        case SymbolWeight::bold: return 0.13;
    }
    // Reached only by a value outside the enumeration, which is drawn as regular.
    return 0.08;
}

// The outline of a symbol in unit coordinates, built on first use per weight and kept.
const QPainterPath& outline(const Symbol& symbol, SymbolWeight weight) {
    // One cache per thread needs no lock. Map nodes do not move on insertion and nothing is
    // erased, so a returned reference holds until its thread ends.
    thread_local std::map<std::pair<const Symbol*, SymbolWeight>, QPainterPath> cache;
    const auto key = std::make_pair(&symbol, weight);
    auto found = cache.find(key);
    if (found == cache.end()) {
        Pen pen{symbolStrokeWidthOf(weight)};
        symbol.draw(pen);
        found = cache.emplace(key, pen.shape).first;
    }
    return found->second;
}

}  // namespace

bool isKnownSymbol(QStringView name) { return find(name) != nullptr; }

bool paintSymbol(QPainter& painter, QStringView name, QPointF centre, double pointSize, const QColor& color,
                 SymbolWeight weight) {
    const Symbol* symbol = find(name);
    if (symbol == nullptr || pointSize <= 0.0) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    // Scaling after the translation leaves `centre` in the caller's units, while stroke widths
    // grow with the symbol: 0.08 at point size 20 is 1.6.
    painter.scale(pointSize, pointSize);
    painter.fillPath(outline(*symbol, weight), color);
    painter.restore();
    return true;
}

double symbolStrokeWidth(SymbolWeight weight) { return symbolStrokeWidthOf(weight); }

std::span<const QLineF> waveformStrokes() {
    // Built once, on the first call, and kept for the program's life, so the returned span does
    // not dangle.
    static const std::array<QLineF, 7> strokes = [] {
        constexpr std::array<double, 7> kHalfHeights{0.1, 0.24, 0.4, 0.2, 0.44, 0.26, 0.12};
        std::array<QLineF, 7> lines;
        for (std::size_t i = 0; i < kHalfHeights.size(); ++i) {
            const double x = -0.42 + static_cast<double>(i) * 0.14;
            lines[i] = QLineF(x, -kHalfHeights[i], x, kHalfHeights[i]);
        }
        return lines;
    }();
    return strokes;
}

}  // namespace corvatune
