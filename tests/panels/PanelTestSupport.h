#pragma once

// A model on virtual time (recording synth, temporary settings file) and animation time that
// moves only when the test says so: the panels' world, offscreen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include "model/AppModel.h"
#include "model/ModelRig.h"
#include "ui/UiTestSupport.h"

namespace corvatune::testing {

class PanelTest : public ::testing::Test {
protected:
    /// What the settings store holds under `key` (empty when absent), as another reader sees it.
    QString stored(const char* key) const {
        return QSettings(rig.settingsPath(), QSettings::IniFormat).value(QString::fromLatin1(key)).toString();
    }

    static void click(QWidget& widget) { QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center()); }
    static void click(QWidget& widget, QPointF at) { QTest::mouseClick(&widget, Qt::LeftButton, {}, at.toPoint()); }

    /// A press and release at a position between pixels, as a pointer can report it.
    static void pressAndRelease(QWidget& widget, QPointF at) {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&widget, &event);
        }
    }

    static void deleteClosedWidgets() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    uitest::ManualAnimationTime time;
    ModelRig rig;
    AppModel& model = buildModel();

private:
    // The panels never let virtual time run, so the conductor's queued work (warming the sound
    // cache) is left undone rather than paid for in every test.
    AppModel& buildModel() {
        rig.model = std::make_unique<AppModel>(rig.factory(), AppModel::Options{.settingsPath = rig.settingsPath(),
                                                                                  .hearOutput = {},
                                                                                  .midiOut = nullptr,
                                                                                  .listOutputs = [this] { return rig.outputs; },
                                                                                  .fleetForThisRun = std::nullopt});
        return *rig.model;
    }
};

}  // namespace corvatune::testing
