#include "ui/views/StartState.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "model/AppModel.h"
#include "ui/views/MiniView.h"
#include "ui/views/RootView.h"

namespace corvatune {
namespace {

// Without a window manager (a bare X server) nothing answers the request to minimise; the
// window is then hidden instead, which the program treats the same way.
void minimizeSoon(RootView& root) {
    QWidget* window = root.window();
    QTimer::singleShot(300, window, [window] {
        window->showMinimized();
        QTimer::singleShot(500, window, [window] {
            if (!window->isMinimized()) window->hide();
        });
    });
}

}  // namespace

void applyStartState(AppModel& model, RootView& root) {
    const QStringList words = qEnvironmentVariable("CORVATUNE_START_STATE").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool paused = words.contains(QStringLiteral("paused"));
    if ((paused || words.contains(QStringLiteral("playing"))) && !model.session().isPlaying()) model.session().togglePlayback();
    if (paused) {
        QTimer::singleShot(1000, &root, [&model] {
            if (model.session().isPlaying()) model.session().togglePlayback();
        });
    }
    if (words.contains(QStringLiteral("mini"))) model.window().setMode(PlayerMode::mini);
    if (words.contains(QStringLiteral("settings"))) model.window().setShowSettings(true);
    if (words.contains(QStringLiteral("alert"))) {
        model.window().setErrorMessage(QStringLiteral("Audio engine failed to start: Device unavailable"));
    }
    if (words.contains(QStringLiteral("minimized"))) minimizeSoon(root);
    if (words.contains(QStringLiteral("hovered"))) {
        // The mini player appears when the window's animation lands; hover it then.
        auto* poll = new QTimer(&root);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &root, [&root, poll] {
            if (MiniView* mini = root.miniView()) {
                mini->setHoverForced(true);
                poll->deleteLater();
            }
        });
        poll->start();
    }
}

}  // namespace corvatune
