#pragma once

// What the paint benchmarks of the views share: an offscreen application, one playing model with
// its settings file in a temporary directory, and a busy frame moved on step by step.

#include <QApplication>
#include <cstdint>
#include <memory>

#include "model/AppModel.h"
#include "model/ModelRig.h"
#include "music/LiveSnapshot.h"

namespace corvatune::testing {

inline QApplication& benchApplication() {
    static int argc = 1;
    static char name[] = "corvatune_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline AppModel& playingModel() {
    static ModelRig* rig = [] {
        benchApplication();
        auto* made = new ModelRig;
        made->model = std::make_unique<AppModel>(made->factory(), AppModel::Options{made->settingsPath(), {}});
        made->model->session().togglePlayback();
        return made;
    }();
    return *rig->model;
}

/// The busy frame moved on to `frame`'s sixteenth, its flashes decaying.
inline LiveSnapshot frameAt(const LiveSnapshot& busy, std::int64_t frame) {
    LiveSnapshot snap = busy;
    snap.step = frame % 16;
    const double decay = 1.0 / static_cast<double>(1 + frame % 7);
    for (double& flash : snap.flash) flash *= decay;
    snap.level = static_cast<float>(0.3 + 0.4 * decay);
    return snap;
}

}  // namespace corvatune::testing
