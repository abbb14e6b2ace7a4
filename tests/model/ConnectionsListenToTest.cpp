// Where the music comes from: this computer or the fleet a Prometheus server watches, chosen in
// the settings, stored, restored, and applied to the running conductor. Nothing listens at the
// addresses used here: the fleet has no machines, which tells its figures from the rig's four cores.

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include "ModelRig.h"
#include "model/FleetStatus.h"
#include "music/LiveState.h"

namespace corvatune::testing {
namespace {

constexpr const char* kServer = "http://127.0.0.1:9";
constexpr const char* kOtherServer = "http://127.0.0.1:7";

// The number of voices the steps played with, after a second of music.
std::size_t playedVoices(ModelRig& rig) {
    if (!rig.model->session().isPlaying()) rig.model->session().togglePlayback();
    rig.run(1.0);
    return rig.model->session().live().readFrame(rig.timeline.clock().now()).metrics.cores.size();
}

QString storedListenTo(const ModelRig& rig) {
    return QSettings(rig.settingsPath(), QSettings::IniFormat).value("listenTo").toString();
}

TEST(ConnectionsListenTo, AStoredServerIsListenedToAndAnythingElseMeansThisComputer) {
    const struct {
        const char* stored;
        const char* listenTo;
    } cases[] = {{kServer, kServer}, {"ftp://127.0.0.1:9", ""}, {"127.0.0.1:9090", ""}, {"", ""}, {"\x01\xfe", ""}};
    for (const auto& c : cases) {
        ModelRig rig;
        const QByteArray file = QByteArray("[General]\nlistenTo=") + c.stored + "\n";
        rig.writeSettings(file);
        AppModel& model = rig.build();
        EXPECT_EQ(model.connections().listenTo().toStdString(), c.listenTo) << c.stored;
        const bool fleet = *c.listenTo != '\0';
        ASSERT_EQ(model.connections().fleet() != nullptr, fleet) << c.stored;
        if (fleet) {
            EXPECT_EQ(model.connections().fleet()->server().toStdString(), c.listenTo);
        }
        EXPECT_EQ(playedVoices(rig), fleet ? 0u : 4u) << c.stored;
        rig.model.reset();
        EXPECT_EQ(rig.settingsBytes(), file) << "the stored value is left as it was: " << c.stored;
    }
}

TEST(ConnectionsListenTo, AChoiceTakesEffectAtOnceAndIsRestoredNextTime) {
    ModelRig rig;
    AppModel& model = rig.build();
    QSignalSpy fleetChanges(&model.connections(), &Connections::fleetChanged);
    QSignalSpy choices(&model.connections(), &Connections::listenToChanged);
    ASSERT_EQ(playedVoices(rig), 4u);

    model.connections().setListenTo(kServer);
    EXPECT_EQ(fleetChanges.size(), 1);
    EXPECT_EQ(choices.size(), 1);
    ASSERT_NE(model.connections().fleet(), nullptr);
    EXPECT_EQ(playedVoices(rig), 0u) << "the steps take the fleet's figures";
    EXPECT_EQ(storedListenTo(rig), kServer);

    model.connections().setListenTo(kServer);  // the same server again: nothing to swap
    EXPECT_EQ(fleetChanges.size(), 1);
    rig.model.reset();

    AppModel& restored = rig.build();
    EXPECT_EQ(restored.connections().listenTo(), kServer);
    ASSERT_NE(restored.connections().fleet(), nullptr);
    QSignalSpy restoredChanges(&restored.connections(), &Connections::fleetChanged);
    // An address the client refuses means this computer, as an empty one does.
    restored.connections().setListenTo("gopher://127.0.0.1:9");
    EXPECT_EQ(restored.connections().listenTo(), "");
    EXPECT_EQ(restored.connections().fleet(), nullptr);
    EXPECT_EQ(restoredChanges.size(), 1);
    EXPECT_EQ(storedListenTo(rig), "");
    rig.run(1.0);
    EXPECT_GT(restored.session().live().readFrame(rig.timeline.clock().now()).metrics.cores.size(), 0u)
        << "this computer's own monitor plays again";
}

TEST(ConnectionsListenTo, TheCommandLinesServerWinsForThisRunAndLeavesTheStoredChoiceAlone) {
    ModelRig rig;
    const QByteArray file = QByteArray("[General]\nlistenTo=") + kServer + "\n";
    rig.writeSettings(file);
    rig.fleetForThisRun.emplace().url = kOtherServer;
    AppModel& model = rig.build();
    ASSERT_NE(model.connections().fleet(), nullptr);
    EXPECT_EQ(model.connections().fleet()->server(), kOtherServer);
    EXPECT_EQ(model.connections().listenTo(), kOtherServer) << "the settings show what plays";
    rig.model.reset();
    EXPECT_EQ(rig.settingsBytes(), file);
}

}  // namespace
}  // namespace corvatune::testing
