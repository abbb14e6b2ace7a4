// The window backgrounds: the aurora's glows, pulse and shade, its reduced-resolution rendering
// against the exact picture, the kept backdrop of background, shadows and glass, and the
// translucent stand-in for the window material.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "ImageDistance.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/CardBackdrop.h"
#include "ui/views/VisualEffectBackground.h"

namespace corvatune {
namespace {

// Renders the window backgrounds offscreen and checks them by formula, by pixel and by how often
// they are redrawn. The aurora is painted both exactly and through its reduced renderer, and the
// two pictures must agree within a few levels. The renderer and the card backdrop each keep a
// picture between paints, so their tests reuse one object and watch its counter, while reference
// pictures come from a fresh renderer. The last tests cover a card that leaves its glass to its
// parent and the translucent material fill.
const QSize kWindow(1280, 800);

QImage exactAurora(const AuroraBackground::Inputs& inputs, QSize size = kWindow) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    AuroraBackground::paintExact(painter, QSizeF(size), inputs);
    return image;
}

// Uses a new renderer on each call, so the result depends only on the inputs and size and never on
// a picture kept from an earlier call.
QImage reducedAurora(const AuroraBackground::Inputs& inputs, QSize size = kWindow) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);  // any pixel left unpainted shows
    QPainter painter(&image);
    AuroraBackground::Renderer renderer;
    renderer.paint(painter, QSizeF(size), inputs);
    return image;
}

// A plain unweighted sum from 0 to 765, so margins compared with it are spread over three
// channels.
int luminance(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p); }

TEST(AuroraBackground, GlowsWanderAroundTheirHomePositionsWithPeriodsOfAboutAMinute) {
    const QSizeF size(kWindow);
    for (double time : {0.0, 17.0, 301.5, 1.0e5}) {
        const AuroraBackground::Inputs inputs{Theme::accent(0.3), time, 0.0};
        const auto first = AuroraBackground::firstGlow(size, inputs);
        const auto second = AuroraBackground::secondGlow(size, inputs);
        // The glow may stray 0.06 of the width and 0.05 of the height from its home. The added
        // 1e-9 only absorbs rounding at the extremes.
        EXPECT_NEAR(first.centre.x() / size.width(), 0.22, 0.06 + 1e-9);
        EXPECT_NEAR(first.centre.y() / size.height(), 0.10, 0.05 + 1e-9);
        EXPECT_NEAR(second.centre.x() / size.width(), 0.82, 0.06 + 1e-9);
        EXPECT_NEAR(second.centre.y() / size.height(), 0.78, 0.05 + 1e-9);
    }
    const AuroraBackground::Inputs atZero{Theme::accent(0), 0.0, 0.0};
    // Half a period at 0.11 radians per second is about 28.6 s, a whole one about 57 s. A sine is
    // zero at both moments, so the first glow's x is back at 0.22 * 1280 = 281.6. The check at
    // this time is looser because pi is cut off here.
    const AuroraBackground::Inputs halfPeriodLater{Theme::accent(0), 3.14159265 / 0.11, 0.0};
    EXPECT_NEAR(AuroraBackground::firstGlow(size, atZero).centre.x(), 0.22 * 1280, 1e-6);
    EXPECT_NEAR(AuroraBackground::firstGlow(size, halfPeriodLater).centre.x(), 0.22 * 1280, 1e-3);
    EXPECT_DOUBLE_EQ(AuroraBackground::glowRadius(size), 0.62 * 1280);
}

TEST(AuroraBackground, KickPulseBrightensEachGlowByAtMostFivePercent) {
    const QSizeF size(kWindow);
    const AuroraBackground::Inputs rest{Theme::accent(0.5), 10.0, 0.0};
    // Differs from the resting frame in the pulse alone, so the pulse must account for any
    // difference in opacity or in the pixel compared below.
    const AuroraBackground::Inputs kick{Theme::accent(0.5), 10.0, 1.0};
    EXPECT_DOUBLE_EQ(AuroraBackground::firstGlow(size, rest).opacity, 0.26);
    EXPECT_DOUBLE_EQ(AuroraBackground::firstGlow(size, kick).opacity, 0.31);
    EXPECT_DOUBLE_EQ(AuroraBackground::secondGlow(size, rest).opacity, 0.2);
    EXPECT_DOUBLE_EQ(AuroraBackground::secondGlow(size, kick).opacity, 0.25);

    const QImage restImage = reducedAurora(rest);
    const QImage kickImage = reducedAurora(kick);
    const QPoint glow = AuroraBackground::firstGlow(size, rest).centre.toPoint();
    EXPECT_GT(luminance(kickImage.pixel(glow)), luminance(restImage.pixel(glow)));
}

TEST(AuroraBackground, PictureIsTheBackgroundTintedByTheAccentAndShadedTowardsTheBottom) {
    const AuroraBackground::Inputs inputs{Theme::accent(0), 0.0, 0.0};
    const QImage image = exactAurora(inputs);
    const QPoint glow = AuroraBackground::firstGlow(QSizeF(kWindow), inputs).centre.toPoint();
    const QRgb atGlow = image.pixel(glow);
    // Blue accent at 0.26 over the near-black background: blue clearly leads.
    EXPECT_GT(qBlue(atGlow), qRed(atGlow) + 20);
    EXPECT_GT(qBlue(atGlow), Theme::bg.blue() + 40);
    // Far from both glows, at the bottom-left, the background shows darkened by the shade
    // (black at 0.35 there), so it is clearly darker than the plain background.
    const QRgb corner = image.pixel(0, kWindow.height() - 1);
    EXPECT_LE(luminance(corner), luminance(qRgb(Theme::bg.red(), Theme::bg.green(), Theme::bg.blue())) - 4);
}

// The eighth-resolution rendering must be indistinguishable from the exact one and cover the
// whole window, at window sizes that are and are not multiples of the reduction.
TEST(AuroraBackground, ReducedRenderingMatchesTheExactPictureEverywhere) {
    // 1280 x 800 divides evenly by eight. 1101 x 703 leaves 5 and 7 pixels over, and 124 leaves 4,
    // which exercises the partly covered right and bottom edges.
    for (const QSize size : {kWindow, QSize(1101, 703), QSize(480, 124)}) {
        for (double load : {0.0, 0.7, 1.0}) {
            const AuroraBackground::Inputs inputs{Theme::accent(load), 123.4, 0.5};
            const QImage exact = exactAurora(inputs, size);
            const QImage reduced = reducedAurora(inputs, size);
            // A pixel the reduced rendering missed would still be magenta and so fail by far more
            // than 3 levels.
            EXPECT_LE(visualstest::worstChannelDistance(exact, reduced), 3) << size.width() << "x" << size.height() << " load " << load;
        }
    }
}

// The window keeps one picture and repaints everything over it only when it would look different:
// time moves it in half-second steps, the pulse in quarters, the accent once it moves a few levels.
TEST(AuroraBackground, PictureIsKeptUntilItWouldLookDifferent) {
    // 100.1 lies inside the half-second step from 100.0 to 100.5, so 100.12 stays in the same step
    // and 100.5 opens the next.
    const AuroraBackground::Inputs base{Theme::accent(0.4), 100.1, 0.0};
    // Changes the blue of one accent colour by exactly the given number of levels, downwards when
    // going up would pass 255: from 253, four levels give 249. Clamping instead would shrink the
    // step and blur the limit between three and four levels.
    const auto nudged = [&](int levels) {
        Theme::Accent accent = base.accent;
        const int blue = accent.b.blue();
        accent.b = QColor(accent.b.red(), accent.b.green(), blue + levels <= 255 ? blue + levels : blue - levels);
        return accent;
    };
    const struct {
        const char* change;
        AuroraBackground::Inputs next;
        bool same;
    } cases[] = {
        {"a frame later", {base.accent, 100.12, 0.0}, true},
        {"the next half second", {base.accent, 100.5, 0.0}, false},
        {"a faint pulse", {base.accent, 100.1, 0.1}, true},
        {"a kick", {base.accent, 100.1, 1.0}, false},
        {"the load moves the accent visibly", {Theme::accent(0.6), 100.1, 0.0}, false},
        {"the load moves the accent by less than a level", {Theme::accent(0.4000001), 100.1, 0.0}, true},
        {"the load nudges one channel by three levels", {nudged(3), 100.1, 0.0}, true},
        {"the load moves one channel by four levels", {nudged(4), 100.1, 0.0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AuroraBackground::samePicture(base, c.next), c.same) << c.change;

    AuroraBackground::Renderer renderer;
    QImage target(kWindow, QImage::Format_RGB32);
    QPainter painter(&target);
    renderer.paint(painter, QSizeF(kWindow), base);
    // Time and pulse both change but stay within their steps, so the kept picture is reused and
    // the count remains 1.
    renderer.paint(painter, QSizeF(kWindow), {base.accent, 100.3, 0.05});
    EXPECT_EQ(renderer.renderCount(), 1);
    renderer.paint(painter, QSizeF(kWindow), {base.accent, 100.6, 0.0});
    EXPECT_EQ(renderer.renderCount(), 2);
    // The inputs equal those of the previous paint, so only the new size can cause this render.
    // samePicture() compares inputs alone, which leaves the size for the renderer to check.
    renderer.paint(painter, QSizeF(640, 400), {base.accent, 100.6, 0.0});  // the window was resized
    EXPECT_EQ(renderer.renderCount(), 3);
}

TEST(AuroraBackground, WidgetDrawsTheFrameItWasLastGiven) {
    AuroraBackground widget;
    widget.resize(640, 400);
    const AuroraBackground::Inputs inputs{Theme::accent(0.9), 42.0, 0.3};
    widget.setFrame(inputs.accent, inputs.time, inputs.pulse);
    QImage drawn(widget.size(), QImage::Format_RGB32);
    drawn.fill(Qt::magenta);
    widget.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // Exact equality is expected, not a tolerance: the widget must take the same reduced path with
    // the same inputs and size. Leftover magenta would fail too.
    EXPECT_EQ(drawn, reducedAurora(inputs, widget.size()));
}

// A window whose two cards leave their glass to it, as the full player's do.
struct BackdropFixture {
    // Parent of both cards, so it deletes them and the raw pointers below stay valid as long as
    // the fixture does. It must be declared before them because they receive its address.
    QWidget host;
    GlassCard* left = new GlassCard(16, Theme::accent(0.2).a, &host);
    GlassCard* right = new GlassCard(16, Theme::accent(0.2).a, &host);
    CardBackdrop backdrop;
    // Tests change this between paints to play the part of passing time and kicks.
    AuroraBackground::Inputs background{Theme::accent(0.2), 40.0, 0.0};

    BackdropFixture() {
        host.resize(400, 260);
        left->setGeometry(20, 20, 220, 200);
        right->setGeometry(260, 20, 120, 200);
        left->setGlassPaintedByParent(true);
        right->setGlassPaintedByParent(true);
    }
    // Paints through the same backdrop every time, so what it kept from the previous call carries
    // over and the composition count means something.
    QImage paint() {
        QImage image(host.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        backdrop.paint(painter, host, background);
        return image;
    }
    // The same layers drawn one after another onto the background (the backdrop lays the cards
    // on as one layer: the same picture to within the rounding of one more blend).
    QImage layered() {
        QImage image(host.size(), QImage::Format_RGB32);
        QPainter painter(&image);
        AuroraBackground::Renderer aurora;
        aurora.paint(painter, QSizeF(host.size()), background);
        // Shadows go down before the glass, so the glass lies over them. Swapping the two calls
        // would change the reference picture.
        GlassCard::paintShadows(painter, &host);
        GlassCard::paintGlass(painter, &host);
        return image;
    }
};

TEST(CardBackdrop, IsTheLayersComposedOnceAndComposedAgainOnlyForAVisibleChange) {
    BackdropFixture window;
    EXPECT_LE(visualstest::worstChannelDistance(window.paint(), window.layered()), 2);
    EXPECT_EQ(window.backdrop.compositions(), 1);
    EXPECT_TRUE(window.backdrop.shows(window.background));

    // The changes are applied one after another to the same window and are never undone. The
    // pulse, for instance, stays at 1.0 for all later cases, and the last case shows that a paint
    // without a new change composes nothing.
    const struct {
        const char* change;
        std::function<void(BackdropFixture&)> apply;
        bool recomposes;
    } cases[] = {
        {"a frame later", [](BackdropFixture& w) { w.background.time += 0.02; }, false},
        {"the kick's pulse", [](BackdropFixture& w) { w.background.pulse = 1.0; }, true},
        {"a card retinted", [](BackdropFixture& w) { w.left->setStyle(16, Theme::accent(0.9).a); }, true},
        {"a card grown", [](BackdropFixture& w) { w.right->setGeometry(260, 20, 120, 230); }, true},
        {"a card hidden", [](BackdropFixture& w) { w.right->hide(); }, true},
        {"nothing", [](BackdropFixture&) {}, false},
    };
    for (const auto& c : cases) {
        const int before = window.backdrop.compositions();
        c.apply(window);
        const QImage shown = window.paint();
        // The count alone could hide a wrong picture and the picture alone a needless composition,
        // so both are checked after each change.
        EXPECT_EQ(window.backdrop.compositions() - before, c.recomposes ? 1 : 0) << c.change;
        EXPECT_LE(visualstest::worstChannelDistance(shown, window.layered()), 2) << c.change;
    }
}

TEST(CardBackdrop, ACardThatLeavesItsGlassToItsParentPaintsNoFill) {
    QWidget host;
    host.resize(200, 200);
    auto* card = new GlassCard(16, Qt::white, &host);
    card->setGeometry(20, 20, 160, 160);
    // Renders only the card, at its place on a transparent image, so any alpha comes from the card
    // itself. Pixel (100, 100) is (80, 80) within the card, the middle of its 160 x 160 area and
    // well away from the rounded corners.
    const auto centreAfterRender = [&] {
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card->render(&image, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
        return image.pixel(100, 100);
    };
    // Shows first that the card fills its centre by default. Without this, the zero alpha below
    // could also come from a card that never paints.
    EXPECT_NE(qAlpha(centreAfterRender()), 0);
    card->setGlassPaintedByParent(true);
    EXPECT_EQ(qAlpha(centreAfterRender()), 0);
}

TEST(VisualEffectBackground, HudMaterialIsADarkTranslucentFill) {
    const QColor fill = VisualEffectBackground::fill(VisualEffectBackground::Material::hudWindow);
    // The fill has to let something through, yet stay above 0.7 so that the dark material
    // dominates.
    EXPECT_LT(fill.alphaF(), 1.0);
    EXPECT_GT(fill.alphaF(), 0.7);
    EXPECT_LT(std::max({fill.red(), fill.green(), fill.blue()}), 40);

    // What lies behind still shows faintly through it.
    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // White under the left half and black under the right, so the same fill is seen over both
    // extremes.
    painter.fillRect(0, 0, 20, 10, Qt::white);
    VisualEffectBackground::paint(painter, QSizeF(40, 10), VisualEffectBackground::Material::hudWindow);
    painter.end();
    // White behind adds 255 * (1 - alpha) to each channel. A sum more than 30 higher therefore
    // needs an alpha below about 0.96.
    EXPECT_GT(luminance(image.pixel(5, 5)), luminance(image.pixel(35, 5)) + 30);
    // Even over white the fill must average under 120 per channel. With alpha just above 0.7 and
    // channels below 40, the result is at most about 0.3 * 255 + 0.7 * 40 = 104.5.
    EXPECT_LT(luminance(image.pixel(5, 5)), 3 * 120);
}

}  // namespace
}  // namespace corvatune
