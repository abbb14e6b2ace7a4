#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "UiTestSupport.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/GlassCardRenderer.h"
#include "ui/theme/PoolPainter.h"
#include "ui/controls/Popover.h"
#include "ui/theme/RoundedPicture.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/SymbolPainter.h"

namespace corvatune {
namespace {

TEST(FrameClock, TicksOnlyWhileAskedAndTheWindowShows) {
    QWidget window;
    window.resize(100, 100);
    QWidget child(&window);
    FrameClock& clock = FrameClock::of(&child);
    EXPECT_EQ(&clock, &FrameClock::of(&window));  // one clock per window

    clock.setContinuous(&child, true);
    EXPECT_FALSE(clock.isRunning());  // not shown yet
    window.show();
    // The clock runs once the display server has exposed the window, not merely shown it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(clock.isRunning());
    window.showMinimized();
    EXPECT_FALSE(clock.isRunning());
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(clock.isRunning());
    window.hide();
    EXPECT_FALSE(clock.isRunning());
    window.show();
    clock.setContinuous(&child, false);
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClock, DeliversFramesAndStopsWhenItsOwnerGoes) {
    QWidget window;
    window.show();
    FrameClock& clock = FrameClock::of(&window);
    int frames = 0;
    QObject::connect(&clock, &FrameClock::frame, &window, [&frames](double) { ++frames; });
    auto owner = std::make_unique<QObject>();
    clock.setContinuous(owner.get(), true);
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 3, 2000);
    owner.reset();
    EXPECT_FALSE(clock.isRunning());
}

TEST(FrameClock, RequestedFrameRepaintsOnceThenStops) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FrameClock& clock = FrameClock::of(&window);
    clock.requestFrame(&window);
    EXPECT_TRUE(clock.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!clock.isRunning(), 2000);
}

TEST(Popover, ClosesOnAClickOutsideAndReportsTheFlag) {
    QWidget window;
    window.resize(400, 300);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(180, 250, 40, 30);
    window.show();
    Popover popover(anchor, new QLabel("Settings"));
    std::vector<bool> reported;
    popover.setOnPresentedChanged([&reported](bool presented) { reported.push_back(presented); });

    popover.setPresented(true);
    ASSERT_TRUE(popover.isPresented());
    // Above the anchor, centred on it.
    EXPECT_LT(popover.geometry().bottom(), anchor->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_NEAR(popover.geometry().center().x(), anchor->mapToGlobal(anchor->rect().center()).x(), 1);

    const QPoint outside(-50, -50);
    QMouseEvent press(QEvent::MouseButtonPress, outside, popover.mapToGlobal(outside), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&popover, &press);
    EXPECT_FALSE(popover.isPresented());
    EXPECT_EQ(reported, std::vector<bool>{false});
}

TEST(GlassCard, BorderLiesInFrontOfTheContent) {
    GlassCard card(16.0, Qt::white);
    card.resize(200, 100);
    QWidget content(&card);
    content.setGeometry(card.rect());
    content.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    content.setPalette(palette);

    const QImage image = uitest::renderOn(card);
    const QRgb edge = image.pixel(100, 0);   // on the border
    const QRgb inner = image.pixel(100, 50);  // content only
    EXPECT_EQ(inner, qRgb(255, 0, 0));
    EXPECT_GT(qGreen(edge), 10);  // the white border shows over the red content
}

// The border is copied in bands along the edges; every pixel of the ring must still arrive, at
// sizes where the bands meet, and at none where a card is too small for bands.
TEST(GlassCard, BorderRingArrivesWholeAndTheInsideStaysUntouched) {
    for (const QSize size : {QSize(200, 100), QSize(57, 301), QSize(40, 40), QSize(908, 452)}) {
        GlassCardRenderer renderer(16.0, Qt::white);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            renderer.paintBorder(painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        const int midX = size.width() / 2;
        const int midY = size.height() / 2;
        for (const QPoint edge : {QPoint(midX, 0), QPoint(midX, size.height() - 1), QPoint(0, midY), QPoint(size.width() - 1, midY)}) {
            EXPECT_GT(qAlpha(image.pixel(edge)), 0) << size.width() << "x" << size.height() << " at " << edge.x() << "," << edge.y();
        }
        // The ring crosses the diagonal of every rounded corner (a thin line can pass between two
        // diagonal pixels, so the pixel beside each is looked at too).
        const int last = std::min(size.width(), size.height()) / 2 - 1;
        const auto crossesDiagonal = [&](QPoint corner, QPoint inward) {
            for (int i = 0; i < last; ++i) {
                const QPoint onDiagonal = corner + i * inward;
                if (qAlpha(image.pixel(onDiagonal)) > 0 || qAlpha(image.pixel(onDiagonal + QPoint(inward.x(), 0))) > 0) return true;
            }
            return false;
        };
        EXPECT_TRUE(crossesDiagonal(QPoint(0, 0), QPoint(1, 1))) << size.width() << "x" << size.height();
        EXPECT_TRUE(crossesDiagonal(QPoint(size.width() - 1, size.height() - 1), QPoint(-1, -1)))
            << size.width() << "x" << size.height();
        EXPECT_EQ(qAlpha(image.pixel(midX, midY)), 0) << size.width() << "x" << size.height();
    }
}

TEST(GlassCard, ParentPaintsTheShadowBelowTheCard) {
    QWidget parent;
    parent.resize(300, 200);
    auto* card = new GlassCard(16.0, Qt::white, &parent);
    card->setGeometry(50, 40, 200, 100);
    QImage image(parent.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        GlassCard::paintShadows(painter, &parent);
    }
    const int below = qRed(image.pixel(150, 145));  // just under the card: in the shadow
    const int above = qRed(image.pixel(150, 30));   // above it: the shadow is offset down
    EXPECT_LT(below, 235);
    EXPECT_GT(above, below + 10);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));  // far away: untouched
}

TEST(SymbolPainter, EveryKnownSymbolDrawsAndUnknownNamesDrawNothing) {
    const std::vector<QString> names{"play.fill", "pause.fill", "pin.fill", "pin.slash", "xmark", "minus", "plus",
                                      "checkmark", "chevron.down", "chevron.up.chevron.down",
                                      "arrow.up.left.and.arrow.down.right", "rectangle.compress.vertical", "pip.enter",
                                      "gearshape", "speaker.slash.fill", "speaker.wave.1.fill", "speaker.wave.2.fill",
                                      "moon.zzz.fill", "waveform"};
    std::vector<QImage> drawn;
    for (const QString& name : names) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_TRUE(paintSymbol(painter, name, QPointF(12, 12), 20, Qt::white)) << name.toStdString();
        painter.end();
        int inked = 0;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        EXPECT_GT(inked, 12) << name.toStdString();
        for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NE(drawn[i], image) << name.toStdString() << " looks like " << names[i].toStdString();
        drawn.push_back(image);
    }
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_FALSE(paintSymbol(painter, u"no.such.symbol", QPointF(12, 12), 20, Qt::white));
    painter.end();
    QImage blank(24, 24, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    EXPECT_EQ(image, blank);
}

// A picture cut to a rounded tile must look as the same picture painted through a rounded clip,
// on plain and dense screens, moved and scaled as a pressed tile is, and twice in a row from the
// kept images. Along the rounded edge the two differ a little by design: a clip covers each of the
// picture's layers in turn, the cut covers the finished picture once.
TEST(RoundedPicture, LooksLikeThePictureClippedToTheRoundedShape) {
    const QRectF tile(0, 0, 60, 44);
    constexpr double kRadius = 10;
    const auto picture = [&](QPainter& painter) {
        painter.fillRect(tile, QColor(10, 20, 30, 110));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 120, 40, 230));
        painter.drawEllipse(QPointF(8, 6), 22, 18);  // reaches past the top-left corner
        painter.fillRect(QRectF(30, 20, 40, 40), QColor(40, 200, 255));
    };
    const struct {
        const char* name;
        double ratio;
        QTransform placed;
    } cases[] = {
        {"plain", 1, QTransform::fromTranslate(6, 5)},
        {"dense", 2, QTransform::fromTranslate(6, 5)},
        {"pressed", 1, QTransform::fromTranslate(6, 5).scale(0.97, 0.97)},
    };
    RoundedPicture rounded;
    for (const auto& c : cases) {
        const auto canvas = [&] {
            QImage image((QSizeF(72, 56) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(90, 90, 90));
            return image;
        };
        QImage edge((QSizeF(72, 56) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        edge.setDevicePixelRatio(c.ratio);
        edge.fill(Qt::transparent);
        {
            QPainter painter(&edge);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(c.placed);
            painter.fillPath(roundedRect(tile, kRadius), Qt::white);
        }
        QImage clipped = canvas();
        {
            QPainter painter(&clipped);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setTransform(c.placed);
            painter.setClipPath(roundedRect(tile, kRadius));
            picture(painter);
        }
        for (int pass = 0; pass < 2; ++pass) {
            QImage cut = canvas();
            {
                QPainter painter(&cut);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setTransform(c.placed);
                rounded.paint(painter, tile, kRadius, picture);
            }
            int worstInside = 0;
            int worstOnEdge = 0;
            for (int y = 0; y < cut.height(); ++y) {
                for (int x = 0; x < cut.width(); ++x) {
                    const QRgb p = cut.pixel(x, y);
                    const QRgb q = clipped.pixel(x, y);
                    const int distance = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                                   std::abs(qBlue(p) - qBlue(q))});
                    const int coverage = qAlpha(edge.pixel(x, y));
                    int& worst = coverage == 0 || coverage == 255 ? worstInside : worstOnEdge;
                    worst = std::max(worst, distance);
                }
            }
            // A scaled copy resamples the picture's pixels, which a clip of the scaled painting does not.
            EXPECT_LE(worstInside, c.placed.isScaling() ? 40 : 3) << c.name << " pass " << pass;
            EXPECT_LE(worstOnEdge, 40) << c.name << " pass " << pass;
            EXPECT_EQ(cut.pixel(QPoint(7, 6) * c.ratio), QColor(90, 90, 90).rgb()) << c.name << ": the corner stays clear";
        }
    }
}

// A card's frame painted over what lies under it must start from exactly that part of the
// backdrop (any device pixel ratio), and from the fallback colour where the backdrop does not
// reach, never from stale pixels; the picture is painted on top, in logical coordinates.
TEST(PoolPainter, PaintsOverTheRegionOfTheBackdropUnderIt) {
    QImage backdrop(200, 120, QImage::Format_RGB32);
    for (int y = 0; y < backdrop.height(); ++y) {
        for (int x = 0; x < backdrop.width(); ++x) backdrop.setPixel(x, y, qRgb(x, y, 77));
    }
    const QColor fallback(5, 6, 7);
    const struct {
        const char* name;
        QRect region;
        double ratio;
        bool fromBackdrop;
    } cases[] = {
        {"inside", {30, 20, 60, 40}, 1, true},
        {"dense", {30, 20, 60, 40}, 2, true},
        {"reaching past the edge", {170, 100, 60, 40}, 1, false},
    };
    QImage frame;
    for (const auto& c : cases) {
        frame.fill(Qt::magenta);  // stale pixels from an earlier frame must not show
        PoolPainter::paintOver(frame, backdrop, c.region, c.ratio, fallback,
                               [](QPainter& painter) { painter.fillRect(QRectF(2, 3, 4, 5), Qt::white); });
        ASSERT_EQ(frame.size(), c.region.size()) << c.name;
        EXPECT_EQ(frame.devicePixelRatio(), c.ratio) << c.name;
        const QPoint probe(frame.width() - 1, frame.height() - 1);
        const QRgb under = c.fromBackdrop ? backdrop.pixel(c.region.topLeft() + probe) : fallback.rgb();
        EXPECT_EQ(frame.pixel(probe), under) << c.name;
        EXPECT_EQ(frame.pixel(QPoint(3, 4) * c.ratio), QColor(Qt::white).rgb()) << c.name;
    }
}

}  // namespace
}  // namespace corvatune
