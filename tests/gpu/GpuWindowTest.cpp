// The whole full player drawn both ways: the GPU window's frame (scene under the widgets'
// picture) against the software window's, for the same frame of music, within the levels the
// layers' own comparisons allow. A layer drawn in the wrong place, twice, or not at all shows here.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "GpuPathTest.h"
#include "PictureDifference.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FullView.h"
#include "visuals/SampleSnapshots.h"

namespace corvatune::testing {
namespace {

struct WindowState {
    const char* name;
    bool busy;
};

class GpuWindowTest : public GpuPathTest, public ::testing::WithParamInterface<WindowState> {
protected:
    LiveSnapshot snapshot() const {
        return GetParam().busy ? visualstest::busySnapshot(8) : visualstest::restingSnapshot(8);
    }
    // The view with its own frames stopped and the test's frame shown until every spring settles.
    void showStill(FullView& view) {
        view.resize(1280, 800);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        model.session().setWindowVisible(false);
        for (int i = 0; i < 8; ++i) {
            view.showFrame(snapshot(), kTime);
            time.advance(0.5);
            QTest::qWait(10);
        }
    }
    static constexpr double kTime = 1000.0;
};

TEST_P(GpuWindowTest, TheGpuWindowShowsWhatTheSoftwareWindowShows) {
    RendererDecision software;
    software.renderer = Renderer::software;
    software.reason = RendererDecision::Reason::environment;
    RendererChoice::settle(software);
    QImage expected;
    {
        FullView view(model, [](QPoint) {});
        showStill(view);
        expected = view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    RendererDecision gpu;
    gpu.renderer = Renderer::gpu;
    gpu.reason = RendererDecision::Reason::environment;
    RendererChoice::settle(gpu);
    FullView view(model, [](QPoint) {});
    SceneSurface* scene = showWithScene(view);
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
    showStill(view);
    const QImage drawn = scene->grabFrame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gputest::expectAlike(expected, drawn, GetParam().name, scene->rendererName());
}

INSTANTIATE_TEST_SUITE_P(States, GpuWindowTest,
                         ::testing::Values(WindowState{"resting", false}, WindowState{"busy", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvatune::testing
