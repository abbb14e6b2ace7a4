// Renders the sequencer panel, the player bar and the settings popover at their full-player
// sizes from a few representative frames into PNG files, for a reviewer to look at.
// Usage: panels_gallery OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "PanelSnapshots.h"
#include "model/ModelRig.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/PlayerBar.h"
#include "ui/views/SequencerPanel.h"
#include "ui/views/SettingsPopover.h"

namespace corvatune::testing {
namespace {

constexpr int kFullWidth = 1240;  // the 1280-wide window less its side padding
constexpr int kMargin = 36;       // room for the card shadows

// The window's dark background with the card's shadow, as the full view draws them.
QImage onBackground(QWidget& panel) {
    // The margin is added on both sides, so a panel 1240 wide gives an image 1312 wide.
    QImage image(panel.size() + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::bg);
    QPainter painter(&image);
    // The cast gives null for a panel that is not a GlassCard, which is then drawn without a
    // shadow. The shadow is painted first so that it lies beneath the panel.
    if (auto* card = qobject_cast<GlassCard*>(&panel)) {
        card->paintShadow(painter, QRectF(QPointF(kMargin, kMargin), QSizeF(panel.size())));
    }
    // Rendering the panel paints on the same image, and a paint device takes one active painter at
    // a time, so this one has to end first.
    painter.end();
    // With DrawChildren alone the widget's window background is left out, and the fill and shadow
    // drawn above stay visible around the card.
    panel.render(&image, QPoint(kMargin, kMargin), QRegion(), QWidget::DrawChildren);
    return image;
}

// A failed write is reported and returned, not fatal: callers fold the result into `ok` and go on
// with the next picture. The .png suffix also selects the image format.
bool save(const QImage& image, const QDir& directory, const QString& name) {
    const QString path = directory.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "panels_gallery: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Writes four pictures for lanes and play state and a fifth with muted lanes. It leaves the
// session playing and all lanes shown, which later renderers have to allow for.
bool renderSequencer(AppModel& model, const QDir& out) {
    const LiveSnapshot busy = busySnapshot();
    const Theme::Accent accent = Theme::accent(busy.load);
    bool ok = true;
    for (const bool showAll : {false, true}) {
        model.window().setShowAllLanes(showAll);
        for (const bool playing : {false, true}) {
            // Playback can only be toggled here, so the current state is compared first. The
            // second round needs this: the first one ends with the session playing.
            if (model.session().isPlaying() != playing) model.session().togglePlayback();
            SequencerPanel panel(model);
            panel.resize(kFullWidth, panel.heightFor(showAll ? 5 : 3));
            panel.setFrame(playing ? busy : LiveSnapshot(), playing ? accent : Theme::accent(0.0));
            ok &= save(onBackground(panel), out,
                       QStringLiteral("sequencer-%1-lanes-%2").arg(showAll ? 5 : 3).arg(playing ? "playing" : "stopped"));
        }
    }
    // This picture relies on the loop's last pass, which left five lanes shown and the session
    // playing. The mutes are cleared afterwards because the model is shared with the other
    // renderers.
    model.music().setMuted({Instrument::bass, Instrument::hat, Instrument::pad});
    SequencerPanel panel(model);
    panel.resize(kFullWidth, panel.heightFor(5));
    panel.setFrame(busy, accent);
    ok &= save(onBackground(panel), out, QStringLiteral("sequencer-5-lanes-muted"));
    model.music().setMuted({});
    return ok;
}

bool renderPlayerBar(AppModel& model, const QDir& out) {
    const LiveSnapshot busy = busySnapshot();
    bool ok = true;
    // Builds a new bar for each picture, after the model has been set up, so nothing carries over
    // from the previous bar.
    const auto render = [&](const QString& name, const LiveSnapshot& snap, double load) {
        PlayerBar bar(model);
        bar.resize(kFullWidth, PlayerBar::kHeight);
        bar.setFrame(snap, Theme::accent(load), 1000.0);
        ok &= save(onBackground(bar), out, name);
    };
    // renderSequencer ends with the session playing, so it has to be stopped before the "stopped"
    // pictures.
    if (model.session().isPlaying()) model.session().togglePlayback();
    render(QStringLiteral("player-bar-stopped-auto"), LiveSnapshot(), 0.0);
    // With automatic tempo off and playback stopped, the bar shows the manual tempo; the 96.7 set
    // in main appears as "96 BPM".
    model.music().setAutoBPM(false);
    model.music().setVolume(0.3);
    model.music().setStress(StressLevel::medium);
    render(QStringLiteral("player-bar-stopped-manual-half-stress"), LiveSnapshot(), 0.0);
    model.session().togglePlayback();
    model.music().setAutoBPM(true);
    model.music().setVolume(0.0);
    model.music().setStress(StressLevel::max);
    render(QStringLiteral("player-bar-playing-muted-max-stress"), busy, busy.load);
    model.music().setStress(StressLevel::off);
    model.music().setVolume(0.75);
    render(QStringLiteral("player-bar-playing"), busy, busy.load);
    return ok;
}

bool renderSettings(AppModel& model, const QDir& out) {
    bool ok = true;
    // The order matters: the loop ends with automatic tempo off, so the server picture below shows
    // the manual tempo as well.
    for (const bool automatic : {true, false}) {
        model.music().assignAutoBPM(automatic);
        SettingsPopover popover(model);
        popover.adjustSize();
        QImage image(popover.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(22, 22, 28));  // the popover's own panel colour
        popover.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        ok &= save(image, out, automatic ? QStringLiteral("settings-auto-tempo") : QStringLiteral("settings-manual-tempo"));
    }
    // Listening to a server, with an address being corrected.
    model.connections().setListenTo(QStringLiteral("http://prometheus.lan:9090"));
    SettingsPopover popover(model);
    popover.addressField().setText(QStringLiteral("prometheus.lan:9090"));
    emit popover.addressField().editingFinished();
    popover.adjustSize();
    QImage image(popover.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(22, 22, 28));
    popover.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    ok &= save(image, out, QStringLiteral("settings-listen-to-prometheus"));
    model.connections().setListenTo({});
    return ok;
}

}  // namespace
}  // namespace corvatune::testing

// Returns 2 for wrong usage, 1 when the directory or a picture cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panels_gallery OUTPUT_DIRECTORY\n");
        return 2;
    }
    // Has to come before QApplication is constructed, since that is when the platform plugin is
    // chosen. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "panels_gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    // Declared after the application, so the model is destroyed before it. The rig owns the model,
    // and the reference below is valid only as long as the rig.
    corvatune::testing::ModelRig rig;
    corvatune::AppModel& model = rig.build();
    model.music().setManualBPM(96.7);
    // The three renderers share one model, and each starts from the state the one before left.
    // `&=` does not short-circuit, so a failure in one still lets the others run.
    bool ok = corvatune::testing::renderSequencer(model, out);
    ok &= corvatune::testing::renderPlayerBar(model, out);
    ok &= corvatune::testing::renderSettings(model, out);
    return ok ? 0 : 1;
}
