// Renders the whole full player, the hero card and the mini player (resting and hovered) from a
// few representative frames into PNG files, for a reviewer to look at.
// Usage: players_gallery OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QThread>
#include <cstdio>

#include "model/ModelRig.h"
#include "panels/PanelSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/FullView.h"
#include "ui/views/MiniView.h"

namespace corvatune::testing {
namespace {

// Returns false after reporting a failed write, so the caller can go on with the other pictures.
bool save(QWidget& widget, const QDir& directory, const QString& name) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::bg);
    // DrawChildren alone leaves out the widget's window background, which is why the image is
    // filled with the theme colour beforehand.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = directory.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "players_gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Starts from the busy frame, so the idle picture still has its other readings; only the idle
// flag, flashes and level change.
LiveSnapshot idleSnapshot() {
    LiveSnapshot snap = busySnapshot();
    snap.idle = true;
    snap.flash = {};
    snap.level = 0.05f;
    return snap;
}

bool renderFull(AppModel& model, const QDir& out) {
    FullView view(model, {});
    view.resize(1280, 800);
    view.showFrame(LiveSnapshot{}, 100.0);
    bool ok = save(view, out, QStringLiteral("full-stopped"));
    model.session().togglePlayback();
    view.showFrame(busySnapshot(), 100.0);
    // &= still evaluates the save after an earlier failure, so one unwritable file does not stop
    // the rest.
    ok &= save(view, out, QStringLiteral("full-playing"));
    view.showFrame(idleSnapshot(), 100.0);
    ok &= save(view, out, QStringLiteral("full-idle"));
    // The second toggle undoes the first, handing the shared model back stopped to the mini
    // player's pictures.
    model.session().togglePlayback();
    return ok;
}

bool renderMini(AppModel& model, const QDir& out) {
    MiniView view(model, {});
    view.resize(480, 124);
    view.showFrame(busySnapshot(), 100.0);
    bool ok = save(view, out, QStringLiteral("mini"));
    view.setHoverForced(true);
    QThread::msleep(250);  // the hover look eases in over 0.18 s of real time
    // The frame has to be shown again after the wait, so that the picture is taken with the
    // finished hover look.
    view.showFrame(busySnapshot(), 100.0);
    ok &= save(view, out, QStringLiteral("mini-hovered"));
    return ok;
}

}  // namespace
}  // namespace corvatune::testing

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: players_gallery OUTPUT_DIRECTORY\n");
        return 2;
    }
    // Qt chooses its platform plugin while QApplication is constructed, so the variable must be
    // set first. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the directory already exists, so the program can be run again into
    // the same place.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "players_gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    corvatune::testing::ModelRig rig;
    corvatune::AppModel& model = rig.build();
    bool ok = corvatune::testing::renderFull(model, out);
    ok &= corvatune::testing::renderMini(model, out);
    // Exit status 1 means that a directory or picture could not be written; 2 is kept for wrong
    // usage.
    return ok ? 0 : 1;
}
