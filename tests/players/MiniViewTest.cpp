// The mini player's behaviour. Built twice: into the players' tests, offscreen where it draws in
// software, and into the GPU tests, on an X server with the GPU renderer chosen, where the
// background, the artwork's picture and the level strip are left to its GPU layer.
#include <QGraphicsOpacityEffect>
#include <algorithm>
#include <QTest>

#include "panels/PanelSnapshots.h"
#include "panels/PanelTestSupport.h"
#ifdef CORVATUNE_TEST_NEEDS_DISPLAY
#include "gpu/GpuCanvas.h"
#include "gpu/GpuPathTest.h"
#include "ui/views/MiniPlayerScene.h"
#endif
#include "ui/controls/IconButton.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniFigures.h"
#include "ui/views/MiniView.h"
#include "ui/views/TextLine.h"

namespace corvatune::testing {
namespace {

const QString kDash = QStringLiteral("\u2014");

#ifdef CORVATUNE_TEST_NEEDS_DISPLAY
// Lets the same expectations serve both builds, instead of a second set of tests for the GPU path.
constexpr bool kOnGpu = true;
using MiniPlayerTest = GpuPathTest;
#else
constexpr bool kOnGpu = false;
using MiniPlayerTest = PanelTest;
#endif

// Puts the model in mini mode and fixes the view at 480 by 124. Tests that use fixed positions,
// such as the click at (100, 96), rely on that size.
class MiniViewTest : public MiniPlayerTest {
protected:
    MiniViewTest() {
        model.window().setMode(PlayerMode::mini);
        view.resize(480, 124);
    }

    void showFrame(const LiveSnapshot& snap) { view.showFrame(snap, 100.0); }

    /// The window as the mini player shows it: what the view paints, or on the GPU path what its
    /// layer draws from the frame it was handed.
    QImage shownBackground() {
#ifdef CORVATUNE_TEST_NEEDS_DISPLAY
        gputest::GpuCanvas canvas(view.size(), 1.0);
        // Without a scene or a working canvas there is nothing to draw, and the caller gets a null
        // image.
        if (view.scene() == nullptr || !canvas.isValid()) return {};
        MiniPlayerScene scene;
        // The frame is copied into a scene of its own, so this drawing uses the canvas made here
        // and leaves the view's scene alone.
        scene.setFrame(static_cast<const MiniPlayerScene&>(view.scene()->scene()).frame());
        canvas.begin(Theme::bg);
        scene.paint(QSizeF(view.size()), 1.0);
        // The scene gives up its GPU resources while the canvas they were made on still exists.
        scene.releaseGpu();
        return canvas.picture();
#else
        return uitest::renderOn(view);
#endif
    }

    double controlsOpacity() const {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.windowControls().graphicsEffect());
        // A missing effect yields -1, which no real opacity can be, so it fails the checks for a
        // visible or half-faded state.
        return effect != nullptr ? effect->opacity() : -1;
    }

    MiniView view{model, {}};
};

TEST_F(MiniViewTest, FiguresShowTempoCpuAndMemory) {
    LiveSnapshot snap = busySnapshot();
    snap.bpm = 99.5;
    snap.metrics.cpu = 0.5;
    snap.metrics.ramUsed = 0.0;
    showFrame(snap);
    EXPECT_EQ(view.figures().texts(), (MiniFigures::Texts{kDash, "50%", "0%"})) << "stopped: no tempo";
    EXPECT_FALSE(view.playButton().isPlaying());

    model.session().togglePlayback();
    showFrame(snap);
    EXPECT_EQ(view.figures().texts().bpm, "100");
    EXPECT_TRUE(view.playButton().isPlaying());
}

TEST_F(MiniViewTest, WindowControlsAppearOnlyWhileThePointerIsOver) {
    showFrame({});
    // The view itself is never shown here. isVisibleTo asks whether the controls would appear if
    // it were, so the test needs no window.
    EXPECT_FALSE(view.windowControls().isVisibleTo(&view)) << "hidden controls take no clicks";
    EXPECT_EQ(view.artwork().hoverAmount(), 0.0);
    const int restingTop = view.windowControls().y();

    uitest::hover(view, true);
    // Half of the 0.18 s fade. A frame is shown after each move of the clock, before the look at
    // that moment is checked.
    time.advance(0.09);
    showFrame({});
    EXPECT_GT(controlsOpacity(), 0.1);
    EXPECT_LT(controlsOpacity(), 1.0) << "fading in over 0.18 s";
    time.settle();
    showFrame({});
    EXPECT_TRUE(view.windowControls().isVisibleTo(&view));
    EXPECT_EQ(controlsOpacity(), 1.0);
    EXPECT_EQ(view.artwork().hoverAmount(), 1.0);
    EXPECT_EQ(view.windowControls().y(), restingTop + 3) << "hidden controls sit 3 higher";

    uitest::hover(view, false);
    time.settle();
    showFrame({});
    EXPECT_FALSE(view.windowControls().isVisibleTo(&view));
    EXPECT_EQ(view.artwork().hoverAmount(), 0.0);
}

TEST_F(MiniViewTest, PinFollowsKeepOnTopAndClickingItTurnsItOff) {
    model.window().setMiniOnTop(true);
    // No frame is shown between the model change and this check: the pin's style has to follow the
    // setting directly.
    EXPECT_EQ(view.pinButton().style().systemName, "pin.fill");
    EXPECT_TRUE(view.pinButton().style().active);
    // Hidden controls take no clicks, so hover is forced and its fade finished before the button
    // is pressed.
    view.setHoverForced(true);
    time.settle();
    showFrame({});
    click(view.pinButton());
    EXPECT_FALSE(model.window().miniOnTop());
    EXPECT_EQ(view.pinButton().style().systemName, "pin.slash");
    EXPECT_FALSE(view.pinButton().style().active);
}

TEST_F(MiniViewTest, ArtworkAndExpandButtonSwitchToTheFullPlayer) {
    view.setHoverForced(true);
    time.settle();
    showFrame({});
    click(view.expandButton());
    EXPECT_EQ(model.window().mode(), PlayerMode::full);
    // Back to mini first; otherwise the mode would already be full and the click on the artwork
    // would prove nothing.
    model.window().setMode(PlayerMode::mini);
    click(view.artwork());
    EXPECT_EQ(model.window().mode(), PlayerMode::full);
}

TEST_F(MiniViewTest, TheTileNotThePlayButtonsGlowTakesClicksBesideIt) {
    // The play button's glow reaches over the tile's lower right corner; a click there is the
    // tile's, routed by the window as a user's click is.
    view.show();
    // The click below goes to the native window, which exists only once the view has been shown,
    // and Qt then picks the widget under the pointer.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPoint beside(100, 96);
    // Guards the premise: if a layout change moved the tile away from this point, the checks below
    // would no longer test the overlap.
    ASSERT_TRUE(view.artwork().geometry().contains(beside));
    EXPECT_EQ(view.childAt(beside), &view.artwork());
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, beside);
    EXPECT_EQ(model.window().mode(), PlayerMode::full);
}

TEST_F(MiniViewTest, TheBackgroundFollowsTheFramesAccentNotSteps) {
    // Two loads whose accents differ by a few levels, less than a card tint's visible step.
    const double first = 0.5;
    const QColor firstAccent = Theme::accent(first).a;
    // Raises the load by 0.001 at a time until some colour channel has moved at least 6 levels
    // from the first accent. The assertion after the loop makes sure that the last step did not
    // overshoot to 10 or more.
    double second = first;
    int largest = 0;
    while (largest < 6) {
        second += 0.001;
        const QColor a = Theme::accent(second).a;
        largest = std::max({std::abs(a.red() - firstAccent.red()), std::abs(a.green() - firstAccent.green()),
                            std::abs(a.blue() - firstAccent.blue())});
    }
    ASSERT_LT(largest, 10);
    const auto bottomRow = [&](double load) {
        // Everything but the load keeps its default, so the accent is the only intended difference
        // between the pictures.
        LiveSnapshot snap;
        snap.load = load;
        showFrame(snap);
        const QImage image = shownBackground();
        // One row of pixels, the third from the bottom: row 121 in a picture 124 high.
        return image.copy(0, image.height() - 3, image.width(), 1);
    };
    const QImage before = bottomRow(first);
    EXPECT_NE(bottomRow(second), before) << "the background kept the older accent";
    // Going back to the first load must give the same pixels again, which shows that the change
    // came from the accent and not from leftover state.
    EXPECT_EQ(bottomRow(first), before);
}

TEST_F(MiniViewTest, TheMovingPartsAreLeftToTheGpuLayerOnlyOnTheGpuPath) {
    EXPECT_EQ(view.scene() != nullptr, kOnGpu);
    EXPECT_EQ(view.artwork().pictureOnGpu(), kOnGpu);
    // With this attribute Qt does not clear the widget before painting, so the view must fill
    // every pixel itself. That holds in software but not where the GPU layer supplies the
    // background.
    EXPECT_EQ(view.testAttribute(Qt::WA_OpaquePaintEvent), !kOnGpu) << "the view paints its background itself";
}

TEST_F(MiniViewTest, StatusLineKeepsClearOfTheWindowControls) {
    showFrame(busySnapshot());
    const QRect status = view.status().geometry();
    // The first limit comes from the layout constants and the second from where the controls
    // really are, so the test fails if the two drift apart.
    EXPECT_LE(status.right(), view.width() - MiniView::kPadding - MiniView::kControlsClearance);
    EXPECT_LE(status.right(), view.windowControls().x());
}

TEST(MiniViewSpeaker, SymbolShowsSilenceBelowOnePercent) {
    EXPECT_EQ(MiniView::speakerSymbol(0.0), "speaker.slash.fill");
    // 0.009 is just under one percent and still counts as silence; exactly 0.01 already shows a
    // wave.
    EXPECT_EQ(MiniView::speakerSymbol(0.009), "speaker.slash.fill");
    EXPECT_EQ(MiniView::speakerSymbol(0.01), "speaker.wave.1.fill");
}

}  // namespace
}  // namespace corvatune::testing
