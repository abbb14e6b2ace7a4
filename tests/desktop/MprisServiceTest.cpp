// The MPRIS player on a model on virtual time, exported on a private session bus and seen from a
// second connection as any desktop client sees it: properties, methods and PropertiesChanged.

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>
#include <functional>
#include <limits>

#include "app/MprisService.h"
#include "model/ModelRig.h"
#include "support/PrivateBus.h"

namespace corvatune::testing {
namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

/// Collects the PropertiesChanged signals of the player object.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;

public slots:
    // SetUp connects this slot by the text of its signature; if the parameter types change here
    // and not there, the connection fails. Changes of the root interface are passed over.
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface == QLatin1String(kPlayer)) changes.append(changed);
    }
};

// Service and client share one thread and talk over two connections, so nothing arrives unless
// events are processed. The model's time is virtual and moves when the rig is run, as call() does.
class MprisOnModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.isRunning()) << bus_.error();
        const QString address = QString::fromStdString(bus_.address());
        // Qt keeps connections under these names for the whole process. TearDown must release
        // them, or the next test would get the old connection back instead of one to its own new
        // bus.
        playerBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "player"));
        client_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "client"));
        ASSERT_TRUE(playerBus_->isConnected() && client_->isConnected());
        model_ = &rig_.build();
        // The callbacks for raise and quit only count, so a test can tell that each request
        // arrived exactly once.
        service_ = std::make_unique<MprisService>(
            *model_, [this] { ++raised_; }, [this] { ++quits_; }, *playerBus_);
        ASSERT_EQ(service_->serviceName(), QString::fromLatin1(MprisService::kService));
        // Subscribed on the client's connection, so the listener sees only what really travelled
        // over the bus.
        ASSERT_TRUE(client_->connect(service_->serviceName(), MprisService::kPath,
                                     "org.freedesktop.DBus.Properties", "PropertiesChanged", &listener_,
                                     SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    }

    void TearDown() override {
        // The service goes first, while the model and the connection it was built on still exist.
        // SetUp may have stopped early, so either connection can be null.
        service_.reset();
        if (client_) QDBusConnection::disconnectFromBus("client");
        if (playerBus_) QDBusConnection::disconnectFromBus("player");
    }

    /// Calls a method of the player object from the client, letting the model's side run.
    QDBusMessage call(const char* interface, const char* method, const QVariantList& arguments = {}) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(service_->serviceName(), MprisService::kPath, interface, method);
        message.setArguments(arguments);
        // A blocking call would hold up the very thread that has to answer it. The call is sent
        // without waiting, and waitUntil() processes events until the reply is in.
        QDBusPendingCall pending = client_->asyncCall(message);
        waitUntil([&] { return pending.isFinished(); });
        rig_.run(0.1);  // the conductor confirms the transport
        return pending.reply();
    }

    // Gives an invalid QVariant when the player answers with an error or with nothing. That
    // converts to false, 0 or "", so a test expecting such a value must check isValid() as well.
    QVariant property(const char* interface, const char* name) {
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        // Get wraps the value in a D-Bus variant, which is unwrapped here to the plain value.
        return reply.arguments().front().value<QDBusVariant>().variant();
    }

    // Set expects its value inside a D-Bus variant. The reply is dropped: the tests look at the
    // volume that results.
    void setVolume(double volume) {
        call("org.freedesktop.DBus.Properties", "Set",
             {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(volume))});
    }

    // Measured in real time, not the rig's. It returns silently when the time is up, so the caller
    // has to check what it waited for.
    static void waitUntil(const std::function<bool()>& done, int milliseconds = 3000) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    /// Forgets what was announced so far: the player sends its signals and its replies in order,
    /// so once a reply is here every earlier signal is too.
    void forgetAnnouncements() {
        property(kRoot, "Identity");
        listener_.changes.clear();
    }

    /// Waits for the next announced value of `name`.
    QVariant announced(const char* name) {
        QVariant value;
        // A change already collected counts at once, so older ones must be forgotten before the
        // action under test. If several are there, the latest wins.
        waitUntil([&] {
            for (const QVariantMap& change : listener_.changes) {
                if (change.contains(name)) value = change.value(name);
            }
            return value.isValid();
        });
        // Drops every collected change, those of other properties included.
        listener_.changes.clear();
        return value;
    }

    // Declared first and so destroyed last: the bus outlives the connections and the service.
    PrivateBus bus_{PrivateBus::Type::session};
    ModelRig rig_;
    // Points to the model that rig_.build() returned by reference; it is not deleted here.
    AppModel* model_ = nullptr;
    std::unique_ptr<QDBusConnection> playerBus_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<MprisService> service_;
    ChangeListener listener_;
    int raised_ = 0;
    int quits_ = 0;
};

TEST_F(MprisOnModel, DescribesItselfAndWhatItCanDo) {
    EXPECT_EQ(property(kRoot, "Identity").toString(), "Corvatune");
    EXPECT_EQ(property(kRoot, "DesktopEntry").toString(), "org.corvatune.Corvatune");
    EXPECT_TRUE(property(kRoot, "CanRaise").toBool());
    EXPECT_TRUE(property(kRoot, "CanQuit").toBool());
    struct Capability {
        const char* name;
        bool value;
    };
    for (const Capability& c : {Capability{"CanPlay", true}, {"CanPause", true}, {"CanControl", true},
                                {"CanGoNext", false}, {"CanGoPrevious", false}, {"CanSeek", false}}) {
        const QVariant value = property(kPlayer, c.name);
        // Without this check a missing property would pass for one that is false, such as CanSeek.
        EXPECT_TRUE(value.isValid()) << c.name;
        EXPECT_EQ(value.toBool(), c.value) << c.name;
    }
    call(kRoot, "Raise");
    call(kRoot, "Quit");
    EXPECT_EQ(raised_, 1);
    EXPECT_EQ(quits_, 1);
}

TEST_F(MprisOnModel, TransportMethodsActOnTheModelAndAreAnnounced) {
    struct Step {
        const char* method;
        bool playing;
        const char* status;
    };
    EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), "Stopped");
    // Each step starts where the last one ended. Pause on a stopped player must leave it Stopped
    // and not turn it to Paused, and the final Stop lets the toggle below start from rest.
    for (const Step& step : {Step{"Play", true, "Playing"}, {"Pause", false, "Paused"}, {"PlayPause", true, "Playing"},
                             {"Stop", false, "Stopped"}, {"Pause", false, "Stopped"}, {"PlayPause", true, "Playing"},
                             {"PlayPause", false, "Paused"}, {"Stop", false, "Stopped"}}) {
        SCOPED_TRACE(step.method);
        call(kPlayer, step.method);
        EXPECT_EQ(model_->session().isPlaying(), step.playing);
        EXPECT_EQ(property(kPlayer, "PlaybackStatus").toString(), step.status);
    }
    // The steps have announced Playing several times; left in the list, one of those would pass
    // for the announcement of the toggle.
    forgetAnnouncements();
    model_->session().togglePlayback();  // the window's own play button
    EXPECT_EQ(announced("PlaybackStatus").toString(), "Playing");
}

TEST_F(MprisOnModel, VolumeIsTheModelsClampedAndSavedVolume) {
    struct Case {
        double written;
        double expected;
    };
    // Values beyond 0 to 1 are clamped: 1.5 gives 1 and -0.2 gives 0. NaN must change nothing, so
    // its case expects the 0.55 of the case before it and has to stay right after that.
    for (const Case& c : {Case{0.3, 0.3}, {1.5, 1.0}, {-0.2, 0.0}, {0.55, 0.55},
                          {std::numeric_limits<double>::quiet_NaN(), 0.55}}) {
        SCOPED_TRACE(c.written);
        setVolume(c.written);
        EXPECT_DOUBLE_EQ(model_->music().volume(), c.expected);
        EXPECT_DOUBLE_EQ(property(kPlayer, "Volume").toDouble(), c.expected);
    }
    EXPECT_TRUE(rig_.settingsBytes().contains("volume=0.55")) << rig_.settingsBytes().toStdString();
    forgetAnnouncements();
    model_->music().setVolume(0.2);  // the window's slider
    EXPECT_DOUBLE_EQ(announced("Volume").toDouble(), 0.2);
}

TEST_F(MprisOnModel, MetadataNamesTheLiveMixAndFollowsKeyAndScale) {
    const auto metadataOf = [](const QVariant& value) {
        // Through the bus the map arrives as a D-Bus argument.
        if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
        return value.toMap();
    };
    QVariantMap metadata = metadataOf(property(kPlayer, "Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Live Mix");
    EXPECT_EQ(metadata.value("xesam:album").toString(), "A \u00B7 Minor Pentatonic");
    EXPECT_EQ(metadata.value("xesam:artist").toStringList(), QStringList{"Corvatune"});
    EXPECT_EQ(metadata.value("mpris:trackid").value<QDBusObjectPath>().path(), "/org/corvatune/Corvatune/LiveMix");

    forgetAnnouncements();
    // 2 is the pitch class D, counted in semitones from C, so the album's key goes from A to D
    // while the scale stays.
    model_->music().setRootPC(2);
    EXPECT_EQ(metadataOf(announced("Metadata")).value("xesam:album").toString(), "D \u00B7 Minor Pentatonic");
    // announced() has emptied the list, so this change needs no forgetAnnouncements() of its own.
    model_->music().setScale(Scale::dorian);
    EXPECT_EQ(metadataOf(announced("Metadata")).value("xesam:album").toString(), "D \u00B7 Dorian");
}

TEST_F(MprisOnModel, ASecondPlayerTakesAnInstanceName) {
    // The fixture's service holds the plain name on the other connection, so this one must fall
    // back to a name with the process id, such as .instance1234 for process 1234.
    MprisService second(*model_, {}, {}, *client_);
    EXPECT_EQ(second.serviceName(),
              QString::fromLatin1(MprisService::kService) + QStringLiteral(".instance%1").arg(getpid()));
}

TEST(MprisWithoutBus, StaysQuiet) {
    ModelRig rig;
    // Nothing listens at this address, so the service gets a connection that is not connected. It
    // must still construct, and shows the lack of a bus by an empty name.
    MprisService service(rig.build(), {}, {}, QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"));
    EXPECT_TRUE(service.serviceName().isEmpty());
    QDBusConnection::disconnectFromBus("none");
}

}  // namespace
}  // namespace corvatune::testing

#include "MprisServiceTest.moc"
