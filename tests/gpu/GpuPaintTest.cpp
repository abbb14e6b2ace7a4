// On the GPU path the panels' moving parts are drawn by the scene under the widgets, and the
// widgets' own pixels come from a picture painted again only where they changed. So while frames
// whose texts stay put are handed to the full or the mini player, the scene draws every frame and
// no widget is painted at all.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "GpuPathTest.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FullView.h"
#include "ui/views/MiniView.h"
#include "ui/views/PlayerFrameDriver.h"
#include "visuals/SampleSnapshots.h"

namespace corvatune::testing {
namespace {

// Counts the paint events each widget receives while it lives.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    /// Every widget painted, with its count, for a failure message.
    std::string listed() const {
        std::string listed;
        for (const auto& [widget, count] : counts_) {
            listed += std::string(widget->metaObject()->className()) + " '" + widget->objectName().toStdString() +
                      "' (parent " + (widget->parent() ? widget->parent()->metaObject()->className() : "none") +
                      "): " + std::to_string(count) + "\n";
        }
        return listed;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++counts_[watched];
        return false;
    }

private:
    std::map<const QObject*, int> counts_;
};

// Frame `i` of a beat whose texts stay put: the instruments' flashes (above the height that
// brightens a legend's name), the cores' loads and flashes (below the height that brightens a
// core's name), the load and so the accent (by less than a card's tint shows), the output level
// and its history, the spectrum, the CPU history and the grid's hits move; the figures, the bar
// and the chord do not.
LiveSnapshot movingFrame(int i, std::size_t cores) {
    LiveSnapshot snap = visualstest::busySnapshot(cores);
    const double t = 0.37 * i;
    for (std::size_t k = 0; k < snap.flash.size(); ++k) {
        snap.flash[k] = 0.55 + 0.3 * std::sin(t + static_cast<double>(k));
    }
    snap.load = 0.45 + 0.004 * std::sin(t);
    for (std::size_t c = 0; c < cores; ++c) {
        snap.metrics.cores[c] = 0.3 + 0.25 * std::sin(t + static_cast<double>(c));
        snap.coreFlash[c] = 0.04 + 0.05 * std::fabs(std::sin(2 * t + static_cast<double>(c)));
    }
    snap.level = static_cast<float>(0.5 + 0.4 * std::sin(3 * t));
    std::rotate(snap.levelHistory.begin(), snap.levelHistory.begin() + i % 7 + 1, snap.levelHistory.end());
    std::rotate(snap.cpuHistory.begin(), snap.cpuHistory.begin() + 1, snap.cpuHistory.end());
    for (std::size_t b = 0; b < snap.bands.size(); ++b) {
        snap.bands[b] *= static_cast<float>(0.8 + 0.2 * std::sin(t + static_cast<double>(b)));
    }
    for (std::size_t w = 0; w < snap.wave.size(); ++w) snap.wave[w] = static_cast<float>(0.3 * std::sin(0.1 * w + t));
    snap.grid[static_cast<std::size_t>(i) % snap.grid.size()][static_cast<std::size_t>(i) % 16] = 0.8f;
    snap.step = i % 16;
    return snap;
}

using GpuPaintTest = GpuPathTest;

// Hands `view`, shown with its GPU layer `scene`, frames that move until a dozen have been drawn,
// counting the widgets painted meanwhile.
template <typename View>
void expectOnlyTheSceneRepaints(AppModel& model, View& view, SceneSurface& scene) {
    model.session().setWindowVisible(false);  // the program's own frames stop: only the test's reach the view
    ASSERT_FALSE(view.frameDriver().isRunning());
    const std::size_t cores = 8;
    const double start = 1000.0;
    // The first frames lay every text and card down.
    for (int i = 0; i < 5; ++i) {
        view.showFrame(movingFrame(0, cores), start);
        QTest::qWait(20);
    }

    PaintCounter paints;
    const std::int64_t framesBefore = scene.framesDrawn();
    // Frames are handed over until a dozen have reached the screen, which a sanitized build
    // drawing through a software OpenGL takes seconds to do.
    const auto drawn = [&] { return scene.framesDrawn() - framesBefore; };
    for (int i = 1; drawn() < 12 && i <= 1200; ++i) {
        view.showFrame(movingFrame(i, cores), start + i / 60.0);
        QTest::qWait(16);
    }
    EXPECT_GE(drawn(), 12) << "the frames reached the screen";
    EXPECT_EQ(paints.listed(), "") << "widgets repainted while only the moving parts changed";
}

TEST_F(GpuPaintTest, FramesRepaintOnlyTheSceneUnderTheFullPlayersPanels) {
    FullView view(model, [](QPoint) {});
    SceneSurface* scene = showWithScene(view);
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
    expectOnlyTheSceneRepaints(model, view, *scene);
}

TEST_F(GpuPaintTest, FramesRepaintOnlyTheSceneUnderTheMiniPlayer) {
    model.window().setMode(PlayerMode::mini);
    MiniView view(model);
    SceneSurface* scene = showWithScene(view, QSize(480, 124));
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
    expectOnlyTheSceneRepaints(model, view, *scene);
}

}  // namespace
}  // namespace corvatune::testing
