// The visualiser's drawing rules that carry meaning: the orb and its rings, the ribbon's points,
// the sparkles of the full form, and the level-history bars (shared with the waveform strip).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ImageDistance.h"
#include "SampleSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/HistoryStripLayer.h"
#include "ui/views/LevelBars.h"
#include "ui/views/Sparkles.h"
#include "ui/views/SpectrumRibbon.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/VisualizerLayout.h"
#include "ui/views/WaveformStrip.h"

namespace corvatune {
namespace {

using visualstest::restingSnapshot;

const QSizeF kHeroCard(908, 430);
const QSizeF kArtwork(84, 84);

int brightness(QRgb pixel) { return qRed(pixel) + qGreen(pixel) + qBlue(pixel); }

QImage renderCanvas(const LiveSnapshot& snap, QSizeF size, bool compact, double time = 1000.0) {
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    VisualizerCanvas::paint(painter, size, {snap, time, Theme::accent(0.2)}, compact, true);
    return image;
}

LiveSnapshot withFlashes(double kick, double snare, double hat) {
    LiveSnapshot snap = restingSnapshot(2);
    snap.flash[0] = kick;
    snap.flash[2] = snare;
    snap.flash[3] = hat;
    return snap;
}

// --- Orb and rings ---------------------------------------------------------------------------

TEST(VisualizerOrb, RestsAtItsSizeFactorAndSwellsFourteenPercentOnAFullKick) {
    const struct {
        QSizeF size;
        bool compact;
        double restingRadius;
    } cases[] = {{kHeroCard, false, 0.64 * 430 * 0.3}, {kArtwork, true, 84 * 0.34}, {QSizeF(200, 600), false, 200 * 0.3}};
    for (const auto& c : cases) {
        const auto layout = VisualizerLayout::make(c.size, c.compact, true);
        EXPECT_NEAR(layout.orbRadius(0), c.restingRadius, 1e-9) << c.size.width();
        EXPECT_NEAR(layout.orbRadius(1), 1.14 * c.restingRadius, 1e-9) << c.size.width();
    }
}

TEST(VisualizerOrb, RingsAppearOnlyAboveAFaintFlashAndHugTheOrbWhenFresh) {
    const auto layout = VisualizerLayout::make(kHeroCard, false, true);
    const Theme::Accent accent = Theme::accent(0.4);
    EXPECT_FALSE(layout.kickRing(0).visible());
    EXPECT_FALSE(layout.kickRing(0.03).visible());
    EXPECT_FALSE(layout.snareRing(0, 0.03, accent).visible());

    const auto fresh = layout.kickRing(1);
    EXPECT_NEAR(fresh.radius, 1.05 * layout.orbRadius(1), 1e-9);
    EXPECT_EQ(fresh.color.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(fresh.color.alphaF(), 0.28, 0.003);
    EXPECT_EQ(fresh.lineWidth, 1.5);

    // As the flash decays the ring travels outwards (by up to 0.46 of the size basis) and fades.
    const auto decayed = layout.kickRing(0.25);
    EXPECT_NEAR(decayed.radius, 1.05 * layout.orbRadius(0.25) + 0.75 * layout.sizeBasis * 0.46, 1e-9);
    EXPECT_LT(decayed.color.alphaF(), fresh.color.alphaF());

    const auto snare = layout.snareRing(0, 0.5, accent);
    EXPECT_EQ(snare.color.rgb(), accent.b.rgb());
    EXPECT_NEAR(snare.radius, 1.05 * layout.orbRadius(0) + 0.5 * layout.sizeBasis * 0.34, 1e-9);

    const auto compact = VisualizerLayout::make(kArtwork, true, true);
    EXPECT_EQ(compact.kickRing(1).lineWidth, 1.0);
    EXPECT_NEAR(compact.snareRing(0, 0.5, accent).radius,
                1.05 * compact.orbRadius(0) + 0.5 * compact.sizeBasis * 0.22, 1e-9);
}

// Straight up from the orb's centre the picture only fades, unless a ring crosses the ray: then
// the ring shows as a bright line exactly at its radius.
TEST(VisualizerOrb, AFreshKickDrawsABrightRingAtItsRadiusAndNoFlashDrawsNone) {
    const auto layout = VisualizerLayout::make(kHeroCard, false, true);
    const int cx = static_cast<int>(layout.centre.x());
    const double cy = layout.centre.y();

    const QImage kicked = renderCanvas(withFlashes(1, 0, 0), kHeroCard, false);
    const int ringY = static_cast<int>(std::lround(cy - layout.kickRing(1).radius));
    const int onRing = brightness(kicked.pixel(cx, ringY));
    EXPECT_GT(onRing, brightness(kicked.pixel(cx, ringY + 5)) + 20);
    EXPECT_GT(onRing, brightness(kicked.pixel(cx, ringY - 5)) + 20);

    const QImage resting = renderCanvas(withFlashes(0, 0, 0), kHeroCard, false);
    // From just above the ribbon to the top of the glow, brightness never rises again.
    const int from = static_cast<int>(cy - 0.1 * layout.ribbonAmplitude) - 2;
    const int to = std::max(static_cast<int>(cy - 2.4 * layout.orbRadius(0)), 0);
    for (int y = from; y > to; --y) {
        ASSERT_LE(brightness(resting.pixel(cx, y - 1)), brightness(resting.pixel(cx, y)) + 2) << "row " << y;
    }
}

// On a canvas far smaller than any the window gives, every measure of the layout stays a size (not
// negative, not NaN) and the orb stays on the canvas; drawing there raises no fault.
TEST(VisualizerOrb, TinyCanvasesKeepEveryMeasureASizeAndDrawWithoutFault) {
    const LiveSnapshot snap = visualstest::busySnapshot(2);
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(1, 1), QSizeF(10, 5), QSizeF(60, 30), QSizeF(30, 200)}) {
        for (bool compact : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(std::tuple(size.width(), size.height(), compact)));
            const auto layout = VisualizerLayout::make(size, compact, true);
            for (const double measure : {layout.visualHeight, layout.sizeBasis, layout.ribbonAmplitude,
                                         layout.orbRadius(1), layout.roundReach()}) {
                EXPECT_GE(measure, 0.0);  // false for NaN too
            }
            EXPECT_GE(layout.centre.x(), 0.0);
            EXPECT_LE(layout.centre.x(), size.width());
            EXPECT_GE(layout.centre.y(), 0.0);
            EXPECT_LE(layout.centre.y(), size.height());
            QImage image(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            QPainter painter(&image);
            VisualizerCanvas::paint(painter, size, {snap, 5.0, Theme::accent(0.5)}, compact, true);
            WaveformStrip::paint(painter, size, snap.levelHistory, Theme::accent(0.5), 1.4, 1.8);
        }
    }
}

// --- Spectrum ribbon ---------------------------------------------------------------------------

TEST(SpectrumRibbon, MirrorsTheBandsItUsesAroundTheLowestBand) {
    LiveSnapshot snap;
    for (std::size_t i = 0; i < snap.bands.size(); ++i) snap.bands[i] = static_cast<float>(i) / 100.0f;
    const struct {
        int bandsUsed;
        std::size_t bands;
        std::size_t points;
    } cases[] = {{44, 48, 87}, {36, 48, 71}, {44, 10, 19}, {44, 1, 1}, {44, 0, 0}};
    for (const auto& c : cases) {
        const auto rows = SpectrumRibbon::rows(std::span(snap.bands).first(c.bands), 2.0, c.bandsUsed);
        EXPECT_EQ(rows.onePass.count, c.points) << c.bandsUsed << " of " << c.bands;
        EXPECT_EQ(rows.threePasses.count, c.points);
        EXPECT_EQ(rows.fivePasses.count, c.points);
    }
    const auto mirrored = SpectrumRibbon::mirrored(snap.bands, 0.0, 44);
    ASSERT_EQ(mirrored.count, 87u);
    for (std::size_t j = 0; j < mirrored.count; ++j) EXPECT_DOUBLE_EQ(mirrored.v[j], mirrored.v[86 - j]);
    // The lowest band (plus its breath, sin 0 = 0) in the middle, the highest used one at the ends.
    EXPECT_DOUBLE_EQ(mirrored.v[43], 0.035);
    EXPECT_NEAR(mirrored.v[0], 0.43 + 0.035 + 0.02 * std::sin(0.35 * 43), 1e-6);
}

TEST(SpectrumRibbon, SmoothingUsesEachEndAsItsOwnMissingNeighbour) {
    const struct {
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {{{0, 0, 4, 0, 0}, {0, 1, 2, 1, 0}}, {{4, 0}, {3, 1}}, {{8}, {8}}, {{1, 1, 1}, {1, 1, 1}}};
    for (const auto& c : cases) {
        SpectrumRibbon::Values values;
        std::copy(c.in.begin(), c.in.end(), values.v.begin());
        values.count = c.in.size();
        SpectrumRibbon::smoothPass(values);
        EXPECT_EQ(std::vector<double>(values.v.begin(), values.v.begin() + values.count), c.out);
    }
}

TEST(SpectrumRibbon, SilentBandsStillBreatheAsAThinBandAroundTheCentreLine) {
    const auto layout = VisualizerLayout::make(kHeroCard, false, true);
    const LiveSnapshot silent;
    for (double time : {0.0, 1.3, 777.7}) {
        const auto rows = SpectrumRibbon::rows(silent.bands, time, layout.bandsUsed);
        for (double u : rows.onePass.view()) {
            EXPECT_GE(u, 0.015 - 1e-12);
            EXPECT_LE(u, 0.055 + 1e-12);
        }
        const double amplitude = layout.ribbonAmplitude;
        const QRectF bounds = SpectrumRibbon::layerShape(layout, rows.onePass.view(), amplitude).boundingRect();
        EXPECT_GE(bounds.top(), layout.centre.y() - 0.055 * amplitude - 1e-9);
        EXPECT_LE(bounds.top(), layout.centre.y() - 0.015 * amplitude + 1e-9);
        EXPECT_LE(bounds.bottom(), layout.centre.y() + 0.82 * 0.055 * amplitude + 1e-9);
        EXPECT_NEAR(bounds.left(), layout.margin, 1e-9);
        EXPECT_NEAR(bounds.right(), kHeroCard.width() - layout.margin, 1e-9);
    }
    EXPECT_TRUE(SpectrumRibbon::layerShape(layout, std::span<const double>(), 10).isEmpty());
    const double two[] = {0.5, 0.5};
    EXPECT_TRUE(SpectrumRibbon::layerShape(layout, two, 10).isEmpty());
}

// --- Sparkles ---------------------------------------------------------------------------------

TEST(Sparkles, PatternChangesFourteenTimesASecondAndOnlyShowsWithTheHats) {
    for (int j : {0, 7, 41}) {
        EXPECT_DOUBLE_EQ(Sparkles::opacity(j, 100.0, 0.0), 0.05);
        EXPECT_DOUBLE_EQ(Sparkles::opacity(j, 100.0, 1.0), Sparkles::opacity(j, 100.0 + 0.99 / 14, 1.0));
        EXPECT_LE(Sparkles::opacity(j, 100.0, 1.0), 0.05 + 0.75 * 52.0 / 53.0 + 1e-12);
    }
    int changed = 0;
    for (int j = 0; j < Sparkles::kCount; ++j) changed += Sparkles::opacity(j, 100.0, 1.0) != Sparkles::opacity(j, 100.0 + 1.0 / 14, 1.0);
    EXPECT_EQ(changed, Sparkles::kCount);  // 17 is prime to 53: every dot moves on each tick
    EXPECT_GE(Sparkles::opacity(3, -12.34, 1.0), 0.05);  // a negative phase still stays in range
}

// A sparkle stands out from the pixels around it in the full form; the compact form has none.
TEST(Sparkles, DrawnInTheFullFormOnly) {
    const LiveSnapshot snap = withFlashes(0, 0, 1);
    const double time = 3.0 / 14 + 0.01;  // a tick where the chosen dots are bright
    for (bool compact : {false, true}) {
        const QSizeF size = compact ? kArtwork : kHeroCard;
        const auto layout = VisualizerLayout::make(size, compact, true);
        const QImage image = renderCanvas(snap, size, compact, time);
        int standingOut = 0;
        for (int j = 0; j < Sparkles::kCount; ++j) {
            if (Sparkles::opacity(j, time, 1.0) < 0.5) continue;
            const QPoint p = Sparkles::position(layout, j).toPoint();
            if (std::abs(p.y() - layout.centre.y()) < 0.4 * layout.ribbonAmplitude) continue;  // behind the ribbon
            const int around = std::max({brightness(image.pixel(std::max(p.x() - 4, 0), p.y())),
                                         brightness(image.pixel(std::min(p.x() + 4, image.width() - 1), p.y()))});
            if (brightness(image.pixel(p)) > around + 60) ++standingOut;
        }
        if (compact) {
            EXPECT_EQ(standingOut, 0);
        } else {
            EXPECT_GE(standingOut, 5);
        }
    }
}

// --- Level-history bars ------------------------------------------------------------------------

TEST(LevelBars, CountIsWhatFitsOnThePitchButNeverFewerThanEight) {
    const struct {
        double width;
        double barWidth;
        double gap;
        int count;
    } cases[] = {{300, 3, 2, 60}, {298, 3, 2, 60}, {297, 3, 2, 59}, {30, 3, 2, 8}, {0, 3, 2, 8},
                 {340, 1.4, 1.8, 106}, {-50, 3, 2, 8}};
    for (const auto& c : cases) EXPECT_EQ(LevelBars::countFor(c.width, c.barWidth, c.gap), c.count) << c.width;

    // In the visualiser the strip is the canvas less the 28-point margins.
    EXPECT_EQ(VisualizerLayout::make(QSizeF(356, 400), false, true).historyBars().count, 60);
    EXPECT_EQ(VisualizerLayout::make(QSizeF(86, 400), false, true).historyBars().count, 8);
}

TEST(LevelBars, EachBarShowsTheMiddleOfItsShareOfTheHistory) {
    const struct {
        int index;
        int count;
        std::size_t size;
        std::size_t sample;
    } cases[] = {{0, 60, 160, 1}, {59, 60, 160, 158}, {7, 8, 160, 150}, {0, 8, 1, 0}, {7, 8, 1, 0}, {399, 400, 160, 159}};
    for (const auto& c : cases) EXPECT_EQ(LevelBars::sampleIndex(c.index, c.count, c.size), c.sample) << c.index;
}

// Counts the separate runs of painted pixels along one row.
int paintedRuns(const QImage& image, int y, int fromX, int toX) {
    int runs = 0;
    bool inside = false;
    for (int x = fromX; x < toX; ++x) {
        const bool painted = qAlpha(image.pixel(x, y)) > 0;
        if (painted && !inside) ++runs;
        inside = painted;
    }
    return runs;
}

TEST(LevelBars, HistoryStripOfAHeroCardDrawsOneBarPerFivePoints) {
    const QSizeF size(356, 400);
    const auto layout = VisualizerLayout::make(size, false, true);
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    layout.historyBars().paint(painter, visualstest::busySnapshot(2).levelHistory, Theme::accent(0));
    painter.end();
    const int y = static_cast<int>(layout.historyBars().baseline) - 1;
    EXPECT_EQ(paintedRuns(image, y, 0, image.width()), 60);
}

// A silent history draws every bar 2 high with a 1.5-high reflection 2 below the baseline; colours
// run from the accent's first colour, dim, to its second, at full strength.
TEST(LevelBars, SilenceDrawsTwoPointBarsWithShortReflectionsFromDimToBright) {
    const Theme::Accent accent{QColor(255, 0, 0), QColor(0, 0, 255)};
    const QSizeF size(40, 25);  // baseline at 16: whole pixel rows
    const LevelBars bars = WaveformStrip::bars(size, 3, 2);
    ASSERT_EQ(bars.count, 8);
    const std::array<float, 160> silence{};
    for (int i = 0; i < bars.count; ++i) {
        EXPECT_EQ(bars.barRect(i, silence[0]), QRectF(5.0 * i, 14, 3, 2));
        EXPECT_EQ(bars.reflectionRect(i, silence[0]), QRectF(5.0 * i, 18, 3, 1.5));
    }

    QImage image(size.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WaveformStrip::paint(painter, size, silence, accent, 3, 2);
    painter.end();
    const int last = 5 * 7 + 1;  // centre column of the newest bar
    EXPECT_EQ(qAlpha(image.pixel(last, 13)), 0);
    EXPECT_EQ(image.pixel(last, 14), qRgba(0, 0, 255, 255));
    EXPECT_EQ(image.pixel(last, 15), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(last, 16)), 0);
    EXPECT_NEAR(qAlpha(image.pixel(last, 18)), 0.28 * 255, 2);
    EXPECT_NEAR(qAlpha(image.pixel(last, 19)), 0.14 * 255, 3);  // half a row of reflection
    EXPECT_EQ(qAlpha(image.pixel(last, 20)), 0);
    const QRgb oldest = image.pixel(1, 14);
    EXPECT_NEAR(qAlpha(oldest), 0.16 * 255, 2);
    EXPECT_GT(qRed(oldest), 240);
    EXPECT_LT(qBlue(oldest), 15);
}

TEST(LevelBars, LoudSamplesRiseOnACurveAndReflectionsNeverPassTheBottom) {
    const LevelBars bars = WaveformStrip::bars(QSizeF(340, 24), 1.4, 1.8);
    EXPECT_NEAR(bars.barHeight(1.0f), 0.64 * 24, 1e-9);
    EXPECT_NEAR(bars.barHeight(0.5f), 0.64 * 24 * std::pow(0.5, 0.7), 1e-6);
    EXPECT_NEAR(bars.barHeight(7.0f), 0.64 * 24, 1e-9);  // clamped to 1
    EXPECT_NEAR(bars.reflectionHeight(bars.barHeight(1.0f)), 0.42 * 0.64 * 24, 1e-9);
    // In a strip too short for the shortest reflection, it ends at the bottom edge.
    const LevelBars tiny = WaveformStrip::bars(QSizeF(340, 3), 1.4, 1.8);
    EXPECT_NEAR(tiny.reflectionHeight(tiny.barHeight(0.0f)), 3 - 0.64 * 3, 1e-9);
}

TEST(LevelBars, AnEmptyHistoryDrawsSilentBarsWithoutReadingAnything) {
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    WaveformStrip::paint(painter, QSizeF(60, 30), std::span<const float>(), Theme::accent(0), 3, 2);
    painter.end();
    EXPECT_GT(qAlpha(image.pixel(36, static_cast<int>(0.64 * 30) - 1)), 0);
}

// --- The widgets ----------------------------------------------------------------------------

QImage grabWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(VisualizerWidgets, DrawTheFrameTheyWereLastGiven) {
    VisualizerCanvas canvas(false, true);
    canvas.resize(kHeroCard.toSize());
    canvas.setFrame(withFlashes(0, 0, 0), 10.0, Theme::accent(0.2));
    const QImage resting = grabWidget(canvas);
    canvas.setFrame(withFlashes(1, 0, 0), 10.0, Theme::accent(0.2));
    EXPECT_EQ(grabWidget(canvas), renderCanvas(withFlashes(1, 0, 0), kHeroCard, false, 10.0));
    EXPECT_NE(grabWidget(canvas), resting);

    WaveformStrip strip(1.4, 1.8);
    strip.resize(340, 24);
    const LiveSnapshot silent;
    strip.setFrame(silent.levelHistory, Theme::accent(0));
    const QImage quiet = grabWidget(strip);
    strip.setFrame(visualstest::busySnapshot(2).levelHistory, Theme::accent(0));
    EXPECT_NE(grabWidget(strip), quiet);
}

// --- Strip labels ------------------------------------------------------------------------------

TEST(VisualizerHistoryStrip, LabelsSitUnderTheStripEnds) {
    const auto layout = VisualizerLayout::make(kHeroCard, false, true);
    const QRectF strip = layout.historyRect();
    const QRectF older = VisualizerCanvas::olderLabelRect(layout);
    const QRectF now = VisualizerCanvas::nowLabelRect(layout);
    EXPECT_DOUBLE_EQ(older.left(), strip.left());
    EXPECT_DOUBLE_EQ(now.right(), strip.right());
    EXPECT_DOUBLE_EQ(older.center().y(), strip.bottom() + 8);
    EXPECT_DOUBLE_EQ(now.center().y(), strip.bottom() + 8);
    EXPECT_LE(now.bottom(), kHeroCard.height());
}

// The kept strip must look like the strip drawn straight onto the canvas (its bars are written into
// the strip's pixels, within a few levels of the painter's fills), and be drawn again exactly when
// what it shows changes visibly.
TEST(VisualizerHistoryStrip, KeptStripLooksTheSameAndIsRedrawnOnlyWhenItsHistoryOrAccentChanges) {
    LiveSnapshot snap = visualstest::busySnapshot(4);
    const auto frameWith = [](const LiveSnapshot& s, double load) { return VisualizerCanvas::Frame{s, 1000.0, Theme::accent(load)}; };
    // At full resolution the kept soft layers are the exact ones, so only the strip can differ.
    VisualizerCanvas::KeptLayers kept;
    kept.orbReduction = {1, 1};
    const HistoryStripLayer& strip = kept.strip;
    const auto render = [&](const VisualizerCanvas::Frame& frame, VisualizerCanvas::KeptLayers* layer) {
        QImage image(kHeroCard.toSize(), QImage::Format_RGB32);
        image.fill(Theme::bg);
        QPainter painter(&image);
        VisualizerCanvas::paint(painter, kHeroCard, frame, false, true, layer);
        return image;
    };

    const QImage direct = render(frameWith(snap, 0.2), nullptr);
    EXPECT_LE(visualstest::worstChannelDistance(render(frameWith(snap, 0.2), &kept), direct), 3);
    EXPECT_EQ(strip.renderCount(), 1);
    render(frameWith(snap, 0.2), &kept);  // same history, same accent: copied
    EXPECT_EQ(strip.renderCount(), 1);

    snap.levelHistory.back() = 1.0f - snap.levelHistory.back();  // the newest sample moves
    EXPECT_LE(visualstest::worstChannelDistance(render(frameWith(snap, 0.2), &kept), render(frameWith(snap, 0.2), nullptr)), 3);
    EXPECT_EQ(strip.renderCount(), 2);
    render(frameWith(snap, 0.9), &kept);  // the accent moves with the load
    EXPECT_EQ(strip.renderCount(), 3);
    VisualizerCanvas::Frame nudged = frameWith(snap, 0.9);  // a level's nudge is left unseen
    nudged.accent.a = QColor(nudged.accent.a.red(), nudged.accent.a.green() ^ 1, nudged.accent.a.blue());
    render(nudged, &kept);
    EXPECT_EQ(strip.renderCount(), 3);
}

// The hero card clips the picture to its rectangle, not its rounded outline, when the layout says
// the picture cannot reach a rounded corner; so at such sizes nothing may be drawn outside the
// rounded outline even at a full kick, with the widest rings showing.
TEST(VisualizerLayout, CornerSquaresStayEmptyWhereverTheLayoutSaysTheyAreAvoided) {
    const double corner = 26;
    const struct {
        QSizeF size;
        bool avoided;
    } cases[] = {{QSizeF(908, 452), true}, {QSizeF(1400, 700), true}, {QSizeF(300, 452), false}, {QSizeF(240, 700), true}};
    for (const auto& c : cases) {
        const auto layout = VisualizerLayout::make(c.size, false, true);
        EXPECT_EQ(layout.avoidsCorners(corner), c.avoided) << c.size.width() << "x" << c.size.height();
        if (!c.avoided) continue;
        for (const double flash : {1.0, 0.031}) {
            LiveSnapshot snap = visualstest::busySnapshot(4);
            snap.flash[0] = flash;
            snap.flash[1] = 1.0;
            snap.flash[2] = flash;
            snap.flash[3] = 1.0;
            QImage image(c.size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            VisualizerCanvas::paint(painter, c.size, {snap, 1000.0, Theme::accent(0.5)}, false, true);
            painter.end();
            // Pixels whose centre lies more than a pixel outside a corner's arc (a plain circular
            // arc reaches further out than the card's continuous corner, so this is the stricter check).
            const double w = c.size.width();
            const double h = c.size.height();
            const QPointF centres[] = {{corner, corner}, {w - corner, corner}, {corner, h - corner}, {w - corner, h - corner}};
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QPointF pixel(x + 0.5, y + 0.5);
                    for (const QPointF& centre : centres) {
                        const QPointF d = pixel - centre;
                        const bool pastCorner = (d.x() < 0) == (centre.x() < w / 2) && (d.y() < 0) == (centre.y() < h / 2);
                        if (!pastCorner || std::hypot(d.x(), d.y()) <= corner + 1) continue;
                        ASSERT_EQ(qAlpha(image.pixel(x, y)), 0)
                            << c.size.width() << "x" << c.size.height() << " flash " << flash << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// The ribbon's fills are written straight into the pixels when the painter paints a plain image;
// the picture must be the painter's own to within three levels where the three layers overlap. A
// clip rectangle off the pixel grid (which the painter snaps to whole pixels, clipping nothing
// here) keeps every shape on the painter for the comparison.
TEST(VisualizerPicture, DirectlyWrittenRibbonLooksAsThePainterDrawsIt) {
    const auto render = [](QSizeF size, double ratio, bool compact, bool history, const LiveSnapshot& snap,
                           bool painterOnly) {
        QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        if (painterOnly) painter.setClipRect(QRectF(QPointF(-0.4, -0.4), size + QSizeF(0.8, 0.8)));
        VisualizerCanvas::paint(painter, size, {snap, 3.7, Theme::accent(0.6)}, compact, history);
        return image;
    };
    const LiveSnapshot busy = visualstest::busySnapshot(4);
    LiveSnapshot loud = busy;
    loud.flash = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::fill(loud.bands.begin(), loud.bands.end(), 1.0f);
    LiveSnapshot silent = restingSnapshot(4);
    std::fill(silent.bands.begin(), silent.bands.end(), 0.0f);
    const struct {
        const char* name;
        QSizeF size;
        double ratio;
        bool compact;
        bool history;
        LiveSnapshot snap;
    } cases[] = {
        {"hero card", kHeroCard, 1, false, true, busy},
        {"hero card, double density", kHeroCard, 2, false, true, busy},
        {"hero card, everything at full", kHeroCard, 1, false, true, loud},
        {"hero card, silent", kHeroCard, 1, false, true, silent},
        {"full form without the strip", kHeroCard, 1, false, false, loud},
        {"artwork tile", kArtwork, 2, true, true, busy},
        {"tiny", QSizeF(30, 18), 1, false, true, loud},
    };
    for (const auto& c : cases) {
        const QImage fast = render(c.size, c.ratio, c.compact, c.history, c.snap, false);
        const QImage painted = render(c.size, c.ratio, c.compact, c.history, c.snap, true);
        int worst = 0;
        QPoint worstAt;
        for (int y = 0; y < fast.height(); ++y) {
            const auto* f = reinterpret_cast<const QRgb*>(fast.constScanLine(y));
            const auto* p = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
            for (int x = 0; x < fast.width(); ++x) {
                const int distance =
                    std::max({std::abs(qAlpha(f[x]) - qAlpha(p[x])), std::abs(qRed(f[x]) - qRed(p[x])),
                              std::abs(qGreen(f[x]) - qGreen(p[x])), std::abs(qBlue(f[x]) - qBlue(p[x]))});
                if (distance > worst) {
                    worst = distance;
                    worstAt = {x, y};
                }
            }
        }
        EXPECT_LE(worst, 3) << c.name << " at device pixel " << worstAt.x() << ", " << worstAt.y();
        EXPECT_NE(fast, QImage(fast.size(), fast.format())) << c.name;
    }
}

}  // namespace
}  // namespace corvatune
