// The renderer is chosen in one place: these are its rules, with the probe replaced by what a
// probe on various machines finds.

#include <gtest/gtest.h>

#include "ui/gpu/RendererChoice.h"

namespace corvatune {
namespace {

using Outcome = OpenGlFound::Outcome;
using Reason = RendererDecision::Reason;

constexpr Renderer gpu = Renderer::gpu;
constexpr Renderer software = Renderer::software;

// Each row is one machine: the two overrides, what its probe would find, and the decision
// expected. The command line is asked first, then the environment word, then the driver's name. A
// forced gpu is honoured even on llvmpipe, but it still needs a context, so the last row ends in
// software with the reason noContext.
TEST(RendererChoice, DecidesFromTheOverridesThenTheOpenGlDriver) {
    const struct {
        const char* name;
        // Empty when no choice was given. The environment is passed as a raw word instead, so it
        // can hold something unknown: "fast" counts as no override, and the row is decided by its
        // llvmpipe driver.
        std::optional<Renderer> commandLine;
        const char* environment;
        OpenGlFound found;
        Renderer renderer;
        Reason reason;
        // Whether the decision has to ask the driver. Only the two rows forced to software expect
        // no probe.
        bool probes;
    } cases[] = {
        {"Intel GPU", {}, "", {Outcome::context, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, gpu, Reason::hardware, true},
        // Mesa names the LLVM it compiled shaders with on real GPUs too.
        {"AMD GPU", {}, "", {Outcome::context, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"}, gpu, Reason::hardware, true},
        {"NVIDIA GPU", {}, "", {Outcome::context, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2"}, gpu, Reason::hardware, true},
        {"llvmpipe", {}, "", {Outcome::context, "llvmpipe (LLVM 15.0.6, 256 bits)"}, software, Reason::softwareRasterizer, true},
        {"softpipe", {}, "", {Outcome::context, "softpipe"}, software, Reason::softwareRasterizer, true},
        {"swrast", {}, "", {Outcome::context, "Software Rasterizer"}, software, Reason::softwareRasterizer, true},
        {"zink on lavapipe", {}, "", {Outcome::context, "zink (llvmpipe (LLVM 15.0.6, 256 bits))"}, software,
         Reason::softwareRasterizer, true},
        {"no context", {}, "", {Outcome::noContext, ""}, software, Reason::noContext, true},
        {"no display", {}, "", {Outcome::noDisplay, ""}, software, Reason::noDisplay, true},
        {"environment forces gpu", {}, "gpu", {Outcome::context, "llvmpipe"}, gpu, Reason::environment, true},
        {"environment forces software", {}, "software", {Outcome::context, "NVIDIA"}, software, Reason::environment, false},
        {"unknown environment word", {}, "fast", {Outcome::context, "llvmpipe"}, software, Reason::softwareRasterizer, true},
        {"command line wins", gpu, "software", {Outcome::context, "llvmpipe"}, gpu, Reason::commandLine, true},
        {"command line forces software", software, "gpu", {Outcome::context, "NVIDIA"}, software, Reason::commandLine, false},
        {"forced gpu without a context", gpu, "", {Outcome::noContext, ""}, software, Reason::noContext, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool probed = false;
        // The probe goes in as a callable, so that skipping it can be observed. It writes to
        // locals by reference and is expected to have run, if at all, by the time the decision
        // returns.
        const RendererDecision decision = decideRenderer(c.commandLine, c.environment, [&] {
            probed = true;
            return c.found;
        });
        EXPECT_EQ(decision.renderer, c.renderer);
        EXPECT_EQ(decision.reason, c.reason);
        EXPECT_EQ(probed, c.probes) << "a forced software never touches the driver";
        // The driver's name is kept when software is chosen too, as for llvmpipe, and stays empty
        // when no probe ran.
        EXPECT_EQ(decision.openGlRenderer, c.probes ? c.found.renderer : "");
    }
}

// Inside the brackets the driver's name comes first and the reason after a semicolon. Plain
// hardware adds no reason, and an empty name leaves the reason standing alone.
TEST(RendererChoice, DescribesTheDecisionInOneLine) {
    const struct {
        RendererDecision decision;
        const char* text;
    } cases[] = {
        {{gpu, Reason::hardware, "NVIDIA GeForce GTX 1060", ""}, "gpu (NVIDIA GeForce GTX 1060)"},
        {{gpu, Reason::commandLine, "llvmpipe (LLVM 15.0.6, 256 bits)", ""},
         "gpu (llvmpipe (LLVM 15.0.6, 256 bits); forced by --renderer)"},
        {{software, Reason::environment, "", ""}, "software (forced by CORVATUNE_RENDERER)"},
        {{software, Reason::noContext, "", ""}, "software (no OpenGL context could be made)"},
        {{software, Reason::fellBack, "Mesa Intel", "the context was lost"},
         "software (Mesa Intel; fell back from gpu: the context was lost)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.decision.describe(), c.text);
}

// The choice is static state shared by the whole process, so the steps below build on each other,
// and the first expectation holds only if nothing has settled a choice earlier in the same run.
TEST(RendererChoice, AFallBackLastsForTheRunAndKeepsTheFirstFailure) {
    EXPECT_EQ(RendererChoice::current(), software) << "views built before anything chose draw in software";

    // A gpu decision has to be in force first, since a fall back from software changes nothing.
    RendererChoice::settle(RendererDecision{gpu, Reason::hardware, "Mesa Intel", ""});
    EXPECT_EQ(RendererChoice::current(), gpu);
    RendererChoice::fellBack("no context could be made for the scene");
    // By now the choice is already software, so this second failure must not replace the first
    // one's text.
    RendererChoice::fellBack("the context was lost");
    EXPECT_EQ(RendererChoice::current(), software);
    EXPECT_EQ(RendererChoice::decision().reason, Reason::fellBack);
    EXPECT_EQ(RendererChoice::decision().failure, "no context could be made for the scene");
    EXPECT_EQ(RendererChoice::decision().openGlRenderer, "Mesa Intel") << "still says what failed";

    // Nothing to fall back from: the reason stays the one that chose software.
    RendererChoice::settle(RendererDecision{software, Reason::softwareRasterizer, "llvmpipe", ""});
    RendererChoice::fellBack("the context was lost");
    EXPECT_EQ(RendererChoice::decision().reason, Reason::softwareRasterizer);
    // The settled choice outlives this test, so a default decision is put back for whatever runs
    // next in the process.
    RendererChoice::settle(RendererDecision{});
}

}  // namespace
}  // namespace corvatune
