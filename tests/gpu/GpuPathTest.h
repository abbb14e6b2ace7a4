#pragma once

// The panels' world (PanelTest) with the GPU renderer chosen for the run, as the environment would
// choose it; the choice goes back to undecided after each test.
#include <QTest>

#include "panels/PanelTestSupport.h"
#include "ui/gpu/RendererChoice.h"
#include "ui/gpu/SceneSurface.h"

namespace corvatune::testing {

class GpuPathTest : public PanelTest {
protected:
    GpuPathTest() {
        RendererDecision gpu;
        gpu.renderer = Renderer::gpu;
        gpu.reason = RendererDecision::Reason::environment;
        RendererChoice::settle(gpu);
    }
    ~GpuPathTest() override { RendererChoice::settle(RendererDecision{}); }

    /// Shows `view` (a player) at `size` and waits for its GPU layer's context: the layer, or null
    /// when the view has none or this display makes no context.
    template <typename View>
    static SceneSurface* showWithScene(View& view, QSize size = QSize(1280, 800)) {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view) || view.scene() == nullptr) return nullptr;
        SceneSurface* scene = view.scene();
        return QTest::qWaitFor([&] { return scene->isValid(); }, 5000) ? scene : nullptr;
    }
};

}  // namespace corvatune::testing
