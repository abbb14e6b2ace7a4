// A player whose GPU layer stops working goes back to software drawing for the rest of the run,
// and its frames go on.
#include <gtest/gtest.h>

#include <QTest>

#include "panels/PanelTestSupport.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FullView.h"
#include "ui/views/HeroCard.h"
#include "ui/views/PlayerFrameDriver.h"
#include "ui/gpu/RendererChoice.h"

namespace corvatune::testing {
namespace {

class GpuFallbackTest : public PanelTest {
protected:
    GpuFallbackTest() {
        RendererDecision gpu;
        gpu.renderer = Renderer::gpu;
        gpu.reason = RendererDecision::Reason::environment;
        RendererChoice::settle(gpu);
    }
    ~GpuFallbackTest() override { RendererChoice::settle(RendererDecision{}); }
};

TEST_F(GpuFallbackTest, ALostContextLeavesThePlayerDrawingInSoftware) {
    FullView view(model, [](QPoint) {});
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    SceneSurface* scene = view.scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->isValid(); }, 5000)) << "no OpenGL context on this display";
    EXPECT_TRUE(view.heroCard().pictureOnGpu());
    const bool framesRan = view.frameDriver().isRunning();

    scene->loseContextForTesting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.scene() == nullptr; }, 2000));
    EXPECT_FALSE(view.heroCard().pictureOnGpu());
    EXPECT_EQ(RendererChoice::current(), Renderer::software) << "the rest of the run draws in software";
    EXPECT_EQ(RendererChoice::decision().reason, RendererDecision::Reason::fellBack);
    EXPECT_EQ(view.frameDriver().isRunning(), framesRan) << "the frame clock goes on as it was";
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent)) << "the view paints its background again";
}

}  // namespace
}  // namespace corvatune::testing
