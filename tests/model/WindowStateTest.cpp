// The window's mode and keep-on-top, and the seam to the window manager.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ModelRig.h"

namespace corvatune::testing {
namespace {

TEST(WindowStateMode, AModeChangeMovesTheWindowOnceAndSwapsTheContentWhenTold) {
    ModelRig rig;
    AppModel& model = rig.build();
    std::vector<std::pair<PlayerMode, bool>> transitions;
    // Kept outside the handler so that the test, acting as the window manager, decides when the
    // window has finished moving.
    std::function<void()> swap;
    model.window().setModeTransition([&](PlayerMode mode, bool onTop, std::function<void()> swapContent) {
        transitions.emplace_back(mode, onTop);
        swap = std::move(swapContent);
    });
    model.window().setMode(PlayerMode::full);
    EXPECT_TRUE(transitions.empty()) << "the same mode starts no transition";
    // Set before the toggle, because the transition is handed the on-top flag together with the
    // new mode.
    model.window().setMiniOnTop(false);
    model.window().toggleMode();
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions[0], std::make_pair(PlayerMode::mini, false));
    EXPECT_EQ(model.window().mode(), PlayerMode::mini);
    EXPECT_EQ(model.window().shownMode(), PlayerMode::full) << "the content waits for the window";
    swap();
    EXPECT_EQ(model.window().shownMode(), PlayerMode::mini);
    // From here the `model` reference dangles and only `swap` may be used. The callback can
    // outlive the model, so it has to cope with the model being gone.
    rig.model.reset();
    swap();  // a window animation that lands after the model is gone
}

TEST(WindowStateMode, WithoutAWindowManagerTheContentSwapsAtOnce) {
    ModelRig rig;
    AppModel& model = rig.build();
    std::vector<bool> levels;
    model.window().setMiniOnTopHandler([&](bool onTop) { levels.push_back(onTop); });
    // No transition handler is installed, so nobody would ever call a swap callback; the model has
    // to change the shown mode itself.
    model.window().toggleMode();
    EXPECT_EQ(model.window().shownMode(), PlayerMode::mini);
    model.window().setMiniOnTop(false);
    // The repeat is deliberate: unlike setMode, which ignores the current mode, an unchanged
    // on-top value is still passed on.
    model.window().setMiniOnTop(false);
    EXPECT_EQ(levels, (std::vector<bool>{false, false})) << "every assignment reaches the window manager";
}

}  // namespace
}  // namespace corvatune::testing
