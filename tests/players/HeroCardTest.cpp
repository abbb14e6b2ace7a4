/*
 * Tests the hero card through the inputs it derives from a frame and through pictures painted from
 * those inputs. A test shows a snapshot, reads the inputs at the frame clock's current time, then
 * checks their values or paints them into an image and samples pixels. Playback, mutes and key are
 * set on the model, while tempo, idleness and flashes come with the snapshot. Hints are animated,
 * so the test clock has to move before their final values can be read.
 */
#include <QImage>
#include <QPainter>

#include "panels/PanelSnapshots.h"
#include "panels/PanelTestSupport.h"
#include "ui/theme/FrameClock.h"
#include "ui/views/HeroCard.h"

namespace corvatune::testing {
namespace {

const QString kDash = QStringLiteral("\u2014");
constexpr QSize kCardSize{888, 440};

class HeroCardTest : public PanelTest {
protected:
    HeroCardTest() { card.resize(kCardSize); }

    // The accent is taken from the snapshot's own load, so the colour always agrees with the frame
    // shown.
    void showFrame(const LiveSnapshot& snap) { card.setFrame(snap, 100.0, Theme::accent(snap.load)); }

    HeroCard::Inputs inputs() const { return card.inputsAt(FrameClock::now()); }

    // Painting depends on the inputs passed in and not on the card, so a test may alter them
    // first. A transparent ground lets alpha show which pixels were touched.
    QImage render(const HeroCard::Inputs& in, Qt::GlobalColor under = Qt::black) const {
        QImage image(kCardSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(under);
        QPainter painter(&image);
        // A fresh cache for each call keeps one picture from reusing what an earlier one stored.
        QImage cache;
        HeroCard::paint(painter, QSizeF(kCardSize), in, cache);
        return image;
    }

    HeroCard card{model};
};

TEST_F(HeroCardTest, NothingIsDrawnOutsideTheRoundedCornersAndTheTitleShadeIsInside) {
    showFrame(busySnapshot());
    const QImage image = render(inputs(), Qt::transparent);
    const int right = kCardSize.width() - 1;
    const int bottom = kCardSize.height() - 1;
    // The points one row in, such as (2, 1), still lie outside the curve, so a corner radius that
    // is much too small fails as well as a square corner.
    for (const QPoint outside : {QPoint(0, 0), QPoint(2, 1), QPoint(right, 0), QPoint(right - 2, 1), QPoint(0, bottom),
                                 QPoint(right, bottom)}) {
        EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << "at " << outside.x() << ", " << outside.y();
    }
    EXPECT_GT(qAlpha(image.pixel(kCardSize.width() / 2, 1)), 0) << "no title shade along the top edge";
}

TEST_F(HeroCardTest, TempoShowsTheRoundedTempoOnlyWhilePlaying) {
    LiveSnapshot snap = busySnapshot();
    snap.bpm = 99.5;
    showFrame(snap);
    // Playback has not been started, so the snapshot's tempo must stay hidden; 99.5 appears as 100
    // only after the toggle below.
    EXPECT_EQ(inputs().tempo, kDash);
    model.session().togglePlayback();
    showFrame(snap);
    EXPECT_EQ(inputs().tempo, "100");
    snap.bpm = 0;
    showFrame(snap);
    EXPECT_EQ(inputs().tempo, kDash);
}

TEST_F(HeroCardTest, HintsCrossFadeToTheOneOfTheMoment) {
    LiveSnapshot snap = busySnapshot();
    snap.idle = true;
    showFrame(snap);
    time.settle();
    EXPECT_EQ(inputs().hints.play, 1.0) << "stopped: the play hint, even while idle";
    EXPECT_EQ(inputs().hints.idle, 0.0);

    model.session().togglePlayback();
    showFrame(snap);
    // This is half of the 0.35 s fade. The wide limits prove that a fade is under way without
    // fixing its easing curve.
    time.advance(0.175);
    const HintOpacities halfway = inputs().hints;
    EXPECT_GT(halfway.play, 0.05);
    EXPECT_LT(halfway.play, 0.95) << "the change eases over 0.35 s";
    time.settle();
    EXPECT_EQ(inputs().hints.play, 0.0);
    EXPECT_EQ(inputs().hints.idle, 1.0) << "playing and idle: only the idle hint";

    snap.idle = false;
    showFrame(snap);
    time.settle();
    EXPECT_EQ(inputs().hints.play, 0.0);
    EXPECT_EQ(inputs().hints.idle, 0.0);
}

TEST_F(HeroCardTest, ShownHintIsDrawnAboveTheBottomAndAHiddenOneIsNot) {
    LiveSnapshot quiet;  // nothing playing: the visualiser draws almost nothing near the hint
    showFrame(quiet);
    HeroCard::Inputs in = inputs();
    // Setting the opacities directly bypasses the fade, so the two pictures differ only in the
    // play hint.
    in.hints = {1, 0};
    const QImage shown = render(in);
    in.hints = {0, 0};
    const QImage hidden = render(in);
    // The pill sits 46 above the bottom, centred; sample its fill beside the text.
    const QPoint pill(kCardSize.width() / 2, kCardSize.height() - 46 - 4);
    EXPECT_GT(uitest::brightness(shown.pixel(pill)), uitest::brightness(hidden.pixel(pill)) + 15);
}

TEST_F(HeroCardTest, LegendDotsFollowMuteAndFlash) {
    LiveSnapshot snap;
    // Entries 0, 1 and 2 are kick, 808 and snare. The muted kick flashes fully too, to show that
    // muting wins over the flash.
    snap.flash = {1.0, 0.0, 1.0, 0.0, 0.0, 0.0};
    model.music().setMuted({Instrument::kick});
    showFrame(snap);
    const HeroCard::Inputs in = inputs();
    EXPECT_DOUBLE_EQ(in.legend[0].dotOpacity, 0.15) << "muted kick, flashing";
    EXPECT_DOUBLE_EQ(in.legend[1].dotOpacity, 0.25) << "808, unflashed";
    // An unmuted dot starts at 0.25 and gains 0.75 times the flash, so a full flash reaches 1.
    EXPECT_DOUBLE_EQ(in.legend[2].dotOpacity, 1.0) << "snare, flashed";
    EXPECT_EQ(in.legend[2].labelColor, Theme::text);
    EXPECT_EQ(in.legend[1].labelColor, Theme::text3);

    const QImage image = render(in);
    const auto dotBrightness = [&](std::size_t i) {
        return uitest::brightness(image.pixel(HeroCard::legendDotCentre(i).toPoint()));
    };
    // The flashed dot must stand out by a clear margin, but the two dim ones differ by only 0.10
    // in opacity, so for them only the order is checked.
    EXPECT_GT(dotBrightness(2), dotBrightness(1) + 60);
    EXPECT_GT(dotBrightness(1), dotBrightness(0));
}

TEST_F(HeroCardTest, SubtitleFollowsTheModelsKey) {
    // No frame is shown in this test: the subtitle has to reflect the model's key when the inputs
    // are read.
    model.music().setRootPC(1);
    model.music().setScale(Scale::dorian);
    EXPECT_EQ(inputs().subtitle, QStringLiteral("C\u266F \u00B7 Dorian \u00B7 generated from your computer"));
}

}  // namespace
}  // namespace corvatune::testing
