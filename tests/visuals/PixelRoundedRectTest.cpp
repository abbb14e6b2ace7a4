// Bars written straight into an image's pixels must look like the painter's fill of the same
// rounded rectangles, and cover each pixel by its share of the shape: each case fills one both
// ways over the same busy backdrop and compares the pixels. The painter draws a small corner as a
// few chords, so against a finely sampled true circle its corner pixels are a little lighter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "ImageDistance.h"
#include "ui/theme/PixelRoundedRect.h"
#include "ui/theme/Shapes.h"
#include "ui/views/LevelBars.h"

namespace corvatune {
namespace {

QImage busyBackdrop(QSize pixels, double ratio) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) image.setPixel(x, y, qPremultiply(qRgba((x * 9) % 256, (y * 7) % 256, 90, 100 + (x * y) % 156)));
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

using visualstest::worstChannelDistance;

// The painter's chords cut at most about a tenth of a corner pixel's area off the true circle.
constexpr int kFlatteningAllowance = 26;

struct Case {
    const char* name;
    QRectF rect;
    double radius;
    QColor color;
    double ratio = 1;
    QRect clip{};  ///< logical; empty: none
};

// The true shape, each pixel sampled on a 32 × 32 grid, laid over the backdrop in floating point.
QImage sampledTruth(const Case& c, const QImage& base) {
    QImage out = base.copy();
    const QRectF d(c.rect.topLeft() * c.ratio, c.rect.size() * c.ratio);
    const double r = std::clamp(c.radius * c.ratio, 0.0, std::min(d.width(), d.height()) / 2);
    const QRectF clip = c.clip.isEmpty() ? QRectF(out.rect()) : QRectF(QRectF(c.clip).topLeft() * c.ratio, QRectF(c.clip).size() * c.ratio);
    const auto inside = [&](double x, double y) {
        if (!d.contains(x, y)) return false;
        // For a pill (r half the side) the two bounds may cross by a rounding step: keep them ordered.
        const double cx = std::clamp(x, d.left() + r, std::max(d.left() + r, d.right() - r));
        const double cy = std::clamp(y, d.top() + r, std::max(d.top() + r, d.bottom() - r));
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    };
    const QRgb source = qPremultiply(c.color.rgba());
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            if (!clip.contains(x + 0.5, y + 0.5)) continue;
            int hits = 0;
            for (int j = 0; j < 32; ++j) {
                for (int i = 0; i < 32; ++i) hits += inside(x + (i + 0.5) / 32, y + (j + 0.5) / 32) ? 1 : 0;
            }
            const double a = hits / 1024.0 * qAlpha(source) / 255.0;
            const QRgb under = out.pixel(x, y);
            const auto channel = [&](int s, int u) { return static_cast<int>(std::lround(s * hits / 1024.0 + u * (1 - a))); };
            out.setPixel(x, y, qRgba(channel(qRed(source), qRed(under)), channel(qGreen(source), qGreen(under)),
                                     channel(qBlue(source), qBlue(under)), channel(qAlpha(source), qAlpha(under))));
        }
    }
    return out;
}

void drawBothWays(const Case& c, QImage& fast, QImage& painted) {
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!c.clip.isEmpty()) painter.setClipRect(c.clip);
        painter.fillPath(roundedRect(c.rect, c.radius), c.color);
    }
    QPainter painter(&fast);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!c.clip.isEmpty()) painter.setClipRect(c.clip);
    const auto target = PixelShapes::PixelTarget::of(painter);
    ASSERT_TRUE(target.has_value()) << c.name;
    EXPECT_TRUE(PixelShapes::fillRoundedRect(*target, c.rect, c.radius, c.color)) << c.name;
}

TEST(PixelRoundedRect, LooksLikeThePaintersFillAndCoversEachPixelByItsShareOfTheShape) {
    const QColor bar(120, 200, 255, 214);
    const Case cases[] = {
        {"a bar on whole pixels", {10, 8, 3, 30}, 1.5, bar, 1, {}},
        {"a bar at fractional places", {10.3, 8.6, 3, 27.45}, 1.5, bar, 1, {}},
        {"a bar shorter than it is wide", {20, 20.25, 3, 2.5}, 1.5, bar, 1, {}},
        {"a bar's faint reflection", {20, 42.0, 3, 1.5}, 1.5, bar, 1, {}},
        {"a wide card corner", {4.5, 4.5, 50, 40}, 12, QColor(255, 255, 255, 40), 1, {}},
        {"square corners", {7.2, 3.7, 20.4, 10.1}, 0, bar, 1, {}},
        {"an opaque fill", {12.4, 5.5, 6, 30}, 3, QColor(250, 40, 90), 1, {}},
        {"dense pixels", {10.3, 8.6, 3, 27.45}, 1.5, bar, 2, {}},
        {"part outside the image", {-1.4, 40, 3, 30}, 1.5, bar, 1, {}},
        {"cut by a clip", {30.2, 10.3, 5, 30}, 2.5, bar, 1, QRect(0, 0, 32, 25)},
    };
    const QSize logical(64, 64);
    for (const Case& c : cases) {
        const QImage base = busyBackdrop((QSizeF(logical) * c.ratio).toSize(), c.ratio);
        QImage fast = base.copy();
        QImage painted = base.copy();
        drawBothWays(c, fast, painted);
        EXPECT_LE(worstChannelDistance(fast, painted), 3) << c.name;
        EXPECT_LE(worstChannelDistance(fast, sampledTruth(c, base)), kFlatteningAllowance) << c.name;
        EXPECT_NE(fast, base) << c.name;
    }
}

// A corner of radius 1 has halves exactly one pixel across, where the painter's choice of chords
// turns on the rounding of where the bar lies: such a bar is left to the painter, untouched, as
// is a rectangle that is not a number or lies far outside any image.
TEST(PixelRoundedRect, LeavesWhatItCannotDrawExactlyToThePainter) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QImage clear = image.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto target = PixelShapes::PixelTarget::of(painter);
    ASSERT_TRUE(target.has_value());
    EXPECT_FALSE(PixelShapes::fillRoundedRect(*target, {8, 9.632, 3, 2}, 1.5, Qt::white));
    EXPECT_EQ(image, clear) << "nothing drawn";
    EXPECT_TRUE(PixelShapes::fillRoundedRect(*target, {8, 9.632, 3, 2.5}, 1.5, Qt::white));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QRectF& wild : {QRectF(nan, 4, 3, 20), QRectF(4, 4, 3, nan), QRectF(4, -1e12, 3, 2e12)}) {
        EXPECT_FALSE(PixelShapes::fillRoundedRect(*target, wild, 1.5, Qt::white)) << "not a number or far away";
    }
}

TEST(PixelRoundedRect, ARowOfLevelBarsLooksAsThePainterDrawsIt) {
    LevelBars bars;
    bars.left = 6.5;
    bars.barWidth = 3;
    bars.gap = 2;
    bars.count = 40;
    bars.baseline = 40;
    bars.maxHeight = 36;
    bars.bottomLimit = 60;
    std::vector<float> history(160);
    for (std::size_t i = 0; i < history.size(); ++i) history[i] = static_cast<float>((i * 37) % 100) / 100.0f;
    const Theme::Accent accent = Theme::accent(0.7);

    const QImage base = busyBackdrop({210, 64}, 1);
    QImage fast = base.copy();
    {
        QPainter painter(&fast);
        painter.setRenderHint(QPainter::Antialiasing);
        bars.paint(painter, history, accent);
    }
    // A clip path of any other shape than one rectangle sends the bars through the painter.
    QImage painted = base.copy();
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(roundedRect(QRectF(-20, -20, 250, 104), 8));
        ASSERT_FALSE(PixelShapes::PixelTarget::of(painter).has_value());
        bars.paint(painter, history, accent);
    }
    EXPECT_LE(worstChannelDistance(fast, painted), 3);
}

}  // namespace
}  // namespace corvatune
