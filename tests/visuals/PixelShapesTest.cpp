// The directly written shapes must look like the painter's own drawing of the same shapes: every
// case draws a shape both ways onto the same coloured backdrop and compares the pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "SampleSnapshots.h"
#include "ui/theme/CanvasDrawing.h"
#include "ui/theme/GradientRamp.h"
#include "ui/theme/PixelShapes.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {
namespace {

using PixelShapes::PixelTarget;

// Band coordinates, clips and gradient ends in the cases are given in these logical units. At
// ratio 2 the image has 480 by 360 pixels, while the coordinates stay within 240 by 180.
const QSize kLogical(240, 180);

// Premultiplied colours that vary over the image, some bright enough for Plus to saturate.
QImage backdrop(QSize logical, double ratio) {
    // Scaling in floating point and rounding once at the end keeps whole sizes exact: 240 by 180
    // at ratio 2 gives 480 by 360.
    const QSize pixels = (QSizeF(logical) * ratio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Alpha runs from 120 to 255, because the remainder is at most 135. qPremultiply then
            // brings each colour down to at most its alpha, which the image format requires.
            line[x] = qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 200, 120 + (x * y) % 136));
        }
    }
    // Set after the fill, which counts in device pixels. From here on a painter on this image
    // takes logical coordinates and scales them by the ratio.
    image.setDevicePixelRatio(ratio);
    return image;
}

// Two measures that catch different faults. The worst channel finds a single wrong pixel, while
// the ink sums find a small lean in one direction that stays within the per-pixel limit but adds
// up over the shape.
struct Comparison {
    int worstChannel = 0;
    double fastInk = 0;       ///< total change to the backdrop, all channels
    double painterInk = 0;
};

// The loops run over the size of `fast` and read raw 32-bit pixels, so the three images must share
// one size and one 32-bit format.
Comparison compare(const QImage& fast, const QImage& painted, const QImage& background) {
    Comparison out;
    for (int y = 0; y < fast.height(); ++y) {
        const auto* f = reinterpret_cast<const QRgb*>(fast.constScanLine(y));
        const auto* p = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(background.constScanLine(y));
        for (int x = 0; x < fast.width(); ++x) {
            // Steps through blue, green, red and alpha in turn, so a wrong alpha counts as much as
            // a wrong colour.
            for (int shift = 0; shift < 32; shift += 8) {
                const int fc = static_cast<int>((f[x] >> shift) & 0xff);
                const int pc = static_cast<int>((p[x] >> shift) & 0xff);
                const int bc = static_cast<int>((b[x] >> shift) & 0xff);
                // For a backdrop channel of 100, a direct result of 140 and a painted one of 138,
                // the distance is 2 and the inks grow by 40 and 38.
                out.worstChannel = std::max(out.worstChannel, std::abs(fc - pc));
                out.fastInk += std::abs(fc - bc);
                out.painterInk += std::abs(pc - bc);
            }
        }
    }
    return out;
}

// Draws on a copy of `background` both ways, with the painter clipped to `clip` when it is set.
Comparison drawBothWays(const QImage& background, const QRectF& clip,
                        const std::function<void(const PixelTarget&)>& fastDraw,
                        const std::function<void(QPainter&)>& painterDraw) {
    // Deep copies, so neither drawing touches the other or the backdrop, which is needed unchanged
    // to measure ink.
    QImage fast = background.copy();
    QImage painted = background.copy();
    {
        // The inner scope ends the painter before the pixels are compared. The second drawing
        // below does the same.
        QPainter painter(&fast);
        // A default QRectF is empty and means no clipping here. The clip must be set before the
        // target is taken, because the target carries the painter's clip with it.
        if (!clip.isEmpty()) painter.setClipRect(clip);
        const auto target = PixelTarget::of(painter);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and the next line guards the access. Without a target, `fast` stays equal to the
        // backdrop.
        EXPECT_TRUE(target.has_value());
        if (target) fastDraw(*target);
    }
    {
        QPainter painter(&painted);
        // The reference needs smooth edges, and the painter does not antialias shapes unless
        // asked. Without this hint the edge pixels would differ by far more than the limit.
        painter.setRenderHint(QPainter::Antialiasing);
        if (!clip.isEmpty()) painter.setClipRect(clip);
        painterDraw(painter);
    }
    return compare(fast, painted, background);
}

// Allows 3 of 255 levels in any channel, and a difference in total ink of 1% plus 64. The fixed
// part matters for tiny shapes: with no painter ink the limit is 64, with 100000 it is 1064.
void expectAlike(const Comparison& c, const char* name) {
    EXPECT_LE(c.worstChannel, 3) << name;
    EXPECT_NEAR(c.fastInk, c.painterInk, 0.01 * c.painterInk + 64) << name;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// --- Where the shapes may be written directly --------------------------------------------------

TEST(PixelTarget, OnlyAnUnsharedPremultipliedImageUnderAPlainTransformAndRectangleClip) {
    // Refused cases leave `clip` and `scale` at empty values, which are not compared. The other
    // clips are worked out in device pixels: at ratio 2, a clip at (10, 20) sized 50.5 by 40
    // becomes (20, 40) sized 101 by 80. The clip reaching from -10 to 90 across is cut to 0 to 90
    // by the image's edge.
    const struct {
        const char* name;
        QImage::Format format;
        double ratio;
        std::function<void(QPainter&)> setUp;
        bool usable;
        QRect clip;    // device pixels, when usable
        double scale;
    } cases[] = {
        {"plain", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter&) {}, true, QRect(0, 0, 240, 180), 1},
        {"double density", QImage::Format_ARGB32_Premultiplied, 2, [](QPainter&) {}, true, QRect(0, 0, 480, 360), 2},
        {"translated", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter& p) { p.translate(10.5, 3); }, true,
         QRect(0, 0, 240, 180), 1},
        {"whole-pixel clip", QImage::Format_ARGB32_Premultiplied, 2,
         [](QPainter& p) { p.setClipRect(QRectF(10, 20, 50.5, 40)); }, true, QRect(20, 40, 101, 80), 2},
        {"clip past the image", QImage::Format_ARGB32_Premultiplied, 1,
         [](QPainter& p) { p.setClipRect(QRectF(-10, -10, 100, 400)); }, true, QRect(0, 0, 90, 180), 1},
        {"part-pixel clip", QImage::Format_ARGB32_Premultiplied, 1,
         [](QPainter& p) { p.setClipRect(QRectF(10.25, 20, 50, 40)); }, false, {}, 0},
        {"rounded clip", QImage::Format_ARGB32_Premultiplied, 1,
         [](QPainter& p) {
             // The path's bounding box equals the whole image, so only its missing corners tell it
             // from a usable rectangle.
             QPainterPath path;
             path.addRoundedRect(QRectF(0, 0, 240, 180), 20, 20);
             p.setClipPath(path);
         },
         false, {}, 0},
        {"not premultiplied", QImage::Format_ARGB32, 1, [](QPainter&) {}, false, {}, 0},
        {"opaque format", QImage::Format_RGB32, 1, [](QPainter&) {}, false, {}, 0},
        {"rotated", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter& p) { p.rotate(10); }, false, {}, 0},
        {"stretched", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter& p) { p.scale(1, 2); }, false, {}, 0},
        {"translucent", QImage::Format_ARGB32_Premultiplied, 1, [](QPainter& p) { p.setOpacity(0.5); }, false, {}, 0},
    };
    for (const auto& c : cases) {
        // The pixels are left unset on purpose of the check: only the format, transform, clip and
        // opacity decide the outcome, and no pixel is read.
        QImage image(QSize(240, 180) * c.ratio, c.format);
        image.setDevicePixelRatio(c.ratio);
        QPainter painter(&image);
        c.setUp(painter);
        // Taken after `setUp`, since the painter's state at this moment is what is being judged.
        const auto target = PixelTarget::of(painter);
        // Must stop the test on a mismatch, because a usable case goes on to dereference the
        // target.
        ASSERT_EQ(target.has_value(), c.usable) << c.name;
        if (!target) continue;
        EXPECT_EQ(target->clip, c.clip) << c.name;
        EXPECT_EQ(target->scale, c.scale) << c.name;
    }
}

// --- Gradient ramp ---------------------------------------------------------------------------

// The ramp's entries are what the painter writes for a gradient brush over a source fill.
TEST(GradientRamp, MatchesThePaintersGradientColoursAlongALine) {
    const struct {
        const char* name;
        std::vector<QGradientStop> stops;
    } cases[] = {
        {"two stops to clear", {{0.0, withAlpha(QColor(90, 200, 255), 0.6)}, {1.0, withAlpha(QColor(255, 80, 10), 0)}}},
        {"three stops", {{0.0, withAlpha(QColor(20, 240, 120), 0.42)}, {0.5, withAlpha(QColor(250, 60, 200), 0.42)},
                         {1.0, withAlpha(QColor(20, 240, 120), 0.42)}}},
        {"inset stops", {{0.2, QColor(255, 255, 255)}, {0.7, withAlpha(QColor(0, 0, 255), 0.3)}}},
    };
    for (const auto& c : cases) {
        const GradientRamp ramp(c.stops);
        // The gradient covers 1000 of the 1100 pixels, which leaves 50 on each side to check
        // positions below 0 and above 1. One row is enough for a horizontal gradient.
        QImage painted(1100, 1, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            // Source replaces the pixel instead of blending, so the row holds the gradient's own
            // premultiplied colours, ready to compare with the ramp's entries.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            QLinearGradient gradient(50, 0, 1050, 0);
            gradient.setStops(QGradientStops(c.stops.begin(), c.stops.end()));
            painter.fillRect(painted.rect(), gradient);
        }
        int worst = 0;
        const auto* line = reinterpret_cast<const QRgb*>(painted.constScanLine(0));
        for (int x = 0; x < painted.width(); ++x) {
            // Samples at the pixel's centre, as the painter does. Pixel 0 maps to -0.0495, pixel
            // 50 to 0.0005 and pixel 1099 to 1.0495.
            const std::uint32_t mine = ramp.at((x + 0.5 - 50) / 1000.0);
            for (int shift = 0; shift < 32; shift += 8) {
                worst = std::max(worst, std::abs(static_cast<int>((mine >> shift) & 0xff) -
                                                 static_cast<int>((line[x] >> shift) & 0xff)));
            }
        }
        EXPECT_LE(worst, 1) << c.name;
    }
}

// --- Band between smooth edges -----------------------------------------------------------------

TEST(PixelShapes, BandBetweenSmoothEdgesMatchesThePaintersPlusFill) {
    // Evaluates `at` for each index from 0 to n - 1, so a case can describe its outline as a
    // formula.
    const auto pattern = [](std::size_t n, const std::function<double(std::size_t)>& at) {
        std::vector<double> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = at(i);
        return v;
    };
    // The levels are multiplied by `amplitude` to give heights around `centreY`. "past the image"
    // crosses all four edges: x runs from -40 to 300, and the last level of 0.88 puts the top at
    // about -24 and the bottom at about 184. "near-vertical" rises 85 units within one step of
    // about 3.4.
    const struct {
        const char* name;
        std::vector<double> levels;   // 0…1
        double left;
        double right;
        double centreY;
        double amplitude;
        double ratio;
        QRectF clip;
    } cases[] = {
        {"flat", pattern(30, [](std::size_t) { return 0.3; }), 20, 220, 90, 60, 1, {}},
        {"smooth hills", pattern(40, [](std::size_t i) { return 0.5 + 0.45 * std::sin(0.4 * i); }), 18.5, 221.3,
         88.4, 70, 1, {}},
        {"spiky", pattern(41, [](std::size_t i) { return i % 2 == 0 ? 0.05 : 1.0; }), 20, 220, 90, 80, 1, {}},
        {"near-vertical", pattern(60, [](std::size_t i) { return i == 30 ? 1.0 : 0.0; }), 20, 220, 90, 85, 1, {}},
        {"all zero", pattern(20, [](std::size_t) { return 0.0; }), 20, 220, 90, 80, 1, {}},
        {"all one", pattern(20, [](std::size_t) { return 1.0; }), 20, 220, 90, 80, 1, {}},
        {"three points", {0.2, 0.9, 0.4}, 30, 210, 90, 60, 1, {}},
        {"past the image", pattern(30, [](std::size_t i) { return 0.3 + 0.02 * i; }), -40, 300, 90, 130, 1, {}},
        {"clipped", pattern(40, [](std::size_t i) { return 0.5 + 0.45 * std::sin(0.7 * i); }), 20, 220, 90, 70, 1,
         QRectF(50, 40, 100, 70)},
        {"double density", pattern(40, [](std::size_t i) { return 0.5 + 0.45 * std::cos(0.9 * i); }), 20.25, 220,
         90.5, 70, 2, {}},
    };
    const QColor a(40, 230, 160);
    const QColor b(250, 70, 210);
    // The same outlines are repeated at each opacity, since stronger colours push more channels to
    // their limit under Plus.
    for (const double opacity : {0.16, 0.42, 1.0}) {
        const std::array<QGradientStop, 3> stops{
            {{0.0, withAlpha(a, opacity)}, {0.5, withAlpha(b, opacity)}, {1.0, withAlpha(a, opacity)}}};
        for (const auto& c : cases) {
            const std::size_t n = c.levels.size();
            // There is one step fewer than there are points, so a case needs at least two. Three
            // points from 30 to 210 lie 90 apart.
            const double step = (c.right - c.left) / static_cast<double>(n - 1);
            std::vector<QPointF> topPoints(n);
            std::vector<QPointF> bottomPoints(n);
            for (std::size_t i = 0; i < n; ++i) {
                const double x = c.left + step * static_cast<double>(i);
                topPoints[i] = {x, c.centreY - c.amplitude * c.levels[i]};
                // The bottom is stored from right to left, so top and bottom together run once
                // around the outline. In "three points" the first level, 0.2, gives a top of 78 at
                // index 0 and a bottom of 99.84 at index 2.
                bottomPoints[n - 1 - i] = {x, c.centreY + 0.82 * c.amplitude * c.levels[i]};
            }
            const QImage background = backdrop(kLogical, c.ratio);
            const Comparison result = drawBothWays(
                background, c.clip,
                [&](const PixelTarget& t) {
                    // A true result means the band was drawn and not refused. The last two
                    // arguments are the same x positions between which the painter's gradient runs
                    // below.
                    EXPECT_TRUE(PixelShapes::plusFillBand(t, topPoints, bottomPoints, GradientRamp(stops), c.left,
                                                          c.right));
                },
                [&](QPainter& p) {
                    // Traces the outline in one direction: along the top to the right, down to the
                    // first bottom point, back along the bottom, and closed at the left edge.
                    QPainterPath path(topPoints.front());
                    smooth(path, topPoints);
                    path.lineTo(bottomPoints.front());
                    smooth(path, bottomPoints);
                    path.closeSubpath();
                    QLinearGradient gradient(c.left, 0, c.right, 0);
                    for (const auto& stop : stops) gradient.setColorAt(stop.first, stop.second);
                    // Plus adds the channels of source and backdrop and stops at the maximum, so
                    // the limit has to be reached in the same places both ways.
                    p.setCompositionMode(QPainter::CompositionMode_Plus);
                    p.fillPath(path, gradient);
                });
            expectAlike(result, c.name);
            // With every level at zero, top and bottom both lie on `centreY` and enclose nothing.
            // The direct path must then change no pixel at all, which is stricter than the
            // allowance of 64 above. The string_view makes this a comparison of text and not of
            // pointers.
            if (c.name == std::string_view("all zero")) {
                EXPECT_EQ(result.fastInk, 0);
            }
        }
    }
}

// Shapes the direct path cannot draw as the painter would are refused untouched, for the painter.
TEST(PixelShapes, ShapesOutOfReachOrMalformedAreLeftToThePainter) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::array<QGradientStop, 2> stops{{{0.0, QColor(255, 255, 255)}, {1.0, QColor(0, 0, 255)}}};
    const GradientRamp ramp(stops);
    // A valid pair of edges, the top from left to right and the bottom from right to left. Each
    // case spoils the top alone, except the last, which cuts both edges short, so a refusal has
    // one cause.
    const std::vector<QPointF> top{{10, 50}, {60, 40}, {110, 45}};
    const std::vector<QPointF> bottom{{110, 70}, {60, 80}, {10, 75}};
    const struct {
        const char* name;
        std::function<bool(const PixelTarget&)> draw;
    } cases[] = {
        {"band with a broken level",
         [&](const PixelTarget& t) {
             const std::vector<QPointF> broken{{10, 50}, {60, nan}, {110, 45}};
             return PixelShapes::plusFillBand(t, broken, bottom, ramp, 10, 110);
         }},
        {"band doubling back",
         [&](const PixelTarget& t) {
             // The x positions go 10, 110, 60, so the edge turns back and has two heights between
             // 60 and 110.
             const std::vector<QPointF> back{{10, 50}, {110, 40}, {60, 45}};
             return PixelShapes::plusFillBand(t, back, bottom, ramp, 10, 110);
         }},
        {"band far away",
         [&](const PixelTarget& t) {
             // Finite, unlike the broken level, but so far off that a check for NaN alone would
             // let it through.
             const std::vector<QPointF> far{{10, 50}, {60, -1e9}, {110, 45}};
             return PixelShapes::plusFillBand(t, far, bottom, ramp, 10, 110);
         }},
        {"band of one point", [&](const PixelTarget& t) {
             // A single point on each edge gives no width to fill.
             return PixelShapes::plusFillBand(t, std::span(top).first(1), std::span(bottom).first(1), ramp, 10, 110);
         }},
    };
    for (const auto& c : cases) {
        const QImage background = backdrop(kLogical, 1);
        QImage image = background.copy();
        QPainter painter(&image);
        const auto target = PixelTarget::of(painter);
        ASSERT_TRUE(target.has_value());
        EXPECT_FALSE(c.draw(*target)) << c.name;
        // Painting must be finished before the image is compared.
        painter.end();
        // Exact equality also catches a band that was partly written before it was refused.
        EXPECT_EQ(image, background) << c.name;
    }
}

}  // namespace
}  // namespace corvatune
