// A player whose GPU layer stops working goes back to software drawing for the rest of the run,
// and its frames go on.
#include <gtest/gtest.h>

#include <QTest>

#include "GpuPathTest.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FullView.h"
#include "ui/views/HeroCard.h"
#include "ui/views/PlayerFrameDriver.h"

namespace corvatune::testing {
namespace {

using GpuFallbackTest = GpuPathTest;

TEST_F(GpuFallbackTest, ALostContextLeavesThePlayerDrawingInSoftware) {
    FullView view(model, [](QPoint) {});
    SceneSurface* scene = showWithScene(view);
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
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
