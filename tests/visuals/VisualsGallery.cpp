// Renders the visualiser, the backgrounds and the system panel at their full-player sizes from a
// few representative frames into PNG files, so the pictures can be looked at.
// Usage: visuals_gallery OUTPUT_DIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "SampleSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/SystemPanel.h"
#include "ui/views/VisualEffectBackground.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/WaveformStrip.h"

namespace {

using namespace corvatune;
using namespace corvatune::visualstest;

// The visualiser and the aurora both take this constant as their time input instead of reading a
// clock, so animation time does not differ between runs.
constexpr double kTime = 1000.3;

// Calls draw before returning, so callers can pass lambdas that capture their locals by reference.
// The image starts filled with Theme::bg, which shows through wherever draw leaves pixels
// untouched or translucent.
bool save(const QDir& dir, const QString& name, QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Theme::bg);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Finishes painting while the image is still alive and before it is written out.
    painter.end();
    const QString path = dir.filePath(name + ".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool renderVisualiser(const QDir& dir) {
    bool ok = true;
    const struct {
        const char* name;
        LiveSnapshot snap;
    } frames[] = {{"resting", restingSnapshot(2)}, {"busy", busySnapshot(2)}};
    for (const auto& frame : frames) {
        const VisualizerCanvas::Frame input{frame.snap, kTime, Theme::accent(frame.snap.load)};
        // The &= operator does not short-circuit, so one failed write still lets the remaining
        // pictures be produced while ok stays false.
        ok &= save(dir, QStringLiteral("visualizer-full-%1").arg(frame.name), {908, 430},
                   [&](QPainter& p) { VisualizerCanvas::paint(p, QSizeF(908, 430), input, false, true); });
        ok &= save(dir, QStringLiteral("visualizer-compact-%1").arg(frame.name), {84, 84},
                   [&](QPainter& p) { VisualizerCanvas::paint(p, QSizeF(84, 84), input, true, true); });
        ok &= save(dir, QStringLiteral("waveform-strip-%1").arg(frame.name), {340, 24}, [&](QPainter& p) {
            WaveformStrip::paint(p, QSizeF(340, 24), frame.snap.levelHistory, input.accent, 1.4, 1.8);
        });
    }
    return ok;
}

bool renderBackgrounds(const QDir& dir) {
    bool ok = true;
    for (double load : {0.0, 0.5, 1.0}) {
        const AuroraBackground::Inputs inputs{Theme::accent(load), kTime, 0.6};
        // A new renderer for each load means no state carries over from the previous picture.
        AuroraBackground::Renderer renderer;
        // The number goes into the name in its shortest form, giving aurora-load-0.png,
        // aurora-load-0.5.png and aurora-load-1.png.
        ok &= save(dir, QStringLiteral("aurora-load-%1").arg(load), {1280, 800},
                   [&](QPainter& p) { renderer.paint(p, QSizeF(1280, 800), inputs); });
    }
    ok &= save(dir, QStringLiteral("visual-effect-hud"), {480, 124}, [](QPainter& p) {
        // Covers only the left half of the 480-wide image; the right half keeps the Theme::bg
        // fill, so the material is seen over both.
        p.fillRect(0, 0, 240, 124, QColor(200, 120, 60));  // something behind the window
        VisualEffectBackground::paint(p, QSizeF(480, 124), VisualEffectBackground::Material::hudWindow);
    });
    return ok;
}

bool renderSystemPanels(const QDir& dir) {
    bool ok = true;
    // The core count must equal the sum of the two mixedRoles arguments, as in 4 + 8 = 12. Those
    // arguments run in the opposite order to the label 8p4e.
    const struct {
        const char* name;
        CoreRoles detected;
        std::size_t cores;
    } machines[] = {{"8p4e", mixedRoles(4, 8), 12}, {"2cores", mixedRoles(0, 2), 2}, {"20cores", mixedRoles(0, 20), 20},
                    {"4p4e", mixedRoles(4, 4), 8}};
    for (const auto& machine : machines) {
        SystemPanel panel(nullptr, machine.detected);
        panel.resize(318, 430);
        const LiveSnapshot snap = busySnapshot(machine.cores);
        panel.setFrame(snap, noteNames(machine.cores), Theme::accent(snap.load));
        // The panel is never shown; render draws it straight into the image. Passing DrawChildren
        // alone leaves out the window background, so the fill from save stays behind it.
        ok &= save(dir, QStringLiteral("system-panel-%1").arg(machine.name), panel.size(),
                   [&](QPainter& p) { panel.render(&p, QPoint(), QRegion(), QWidget::DrawChildren); });
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Must run before QApplication is constructed, because that is when the platform plugin is
    // chosen. A non-empty value from the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has removed the Qt options it recognises from argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: visuals_gallery OUTPUT_DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "could not create %s\n", argv[1]);
        return 1;
    }
    // Here && does short-circuit: a failure in one group skips the later groups.
    const bool ok = renderVisualiser(dir) && renderBackgrounds(dir) && renderSystemPanels(dir);
    return ok ? 0 : 1;
}
