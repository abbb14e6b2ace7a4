// A player (the full or the mini one) whose GPU layer stops working goes back to software drawing
// for the rest of the run, and its frames go on.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "GpuPathTest.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FullView.h"
#include "ui/views/HeroCard.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniView.h"
#include "ui/views/PlayerFrameDriver.h"

namespace corvatune::testing {
namespace {

using GpuFallbackTest = GpuPathTest;

// Loses the context of `view`'s GPU layer and checks the view draws in software from then on;
// `onGpu` says whether its moving parts are still left to the GPU.
template <typename View>
void expectFallBackOnALostContext(View& view, SceneSurface& scene, const std::function<bool()>& onGpu) {
    EXPECT_TRUE(onGpu());
    const bool framesRan = view.frameDriver().isRunning();

    scene.loseContextForTesting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.scene() == nullptr; }, 2000));
    EXPECT_FALSE(onGpu());
    EXPECT_EQ(RendererChoice::current(), Renderer::software) << "the rest of the run draws in software";
    EXPECT_EQ(RendererChoice::decision().reason, RendererDecision::Reason::fellBack);
    EXPECT_EQ(view.frameDriver().isRunning(), framesRan) << "the frame clock goes on as it was";
    EXPECT_TRUE(view.testAttribute(Qt::WA_OpaquePaintEvent)) << "the view paints its background again";
}

TEST_F(GpuFallbackTest, ALostContextLeavesTheFullPlayerDrawingInSoftware) {
    FullView view(model, [](QPoint) {});
    SceneSurface* scene = showWithScene(view);
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
    expectFallBackOnALostContext(view, *scene, [&] { return view.heroCard().pictureOnGpu(); });
}

TEST_F(GpuFallbackTest, ALostContextLeavesTheMiniPlayerDrawingInSoftware) {
    model.window().setMode(PlayerMode::mini);
    MiniView view(model);
    SceneSurface* scene = showWithScene(view, QSize(480, 124));
    ASSERT_NE(scene, nullptr) << "no GPU layer, or no OpenGL context on this display";
    expectFallBackOnALostContext(view, *scene, [&] { return view.artwork().pictureOnGpu(); });
}

}  // namespace
}  // namespace corvatune::testing
