// A measured run of the window design the widget compositor cannot reach: one OpenGL window that
// composes the whole full player itself. Every frame it draws the real full-player scene (the
// aurora, the cards, the live picture and its legend dots), lays the panels over it as one texture
// that is drawn again only when a panel changes (here: a few times a second, as the figures
// change), and draws what moves every frame in the panels (core bars, level bars, the step
// highlight, the waveform) as shapes. It prints the CPU time per frame of every thread but the
// OpenGL driver's rasteriser threads (llvmpipe-N), the figure bench/cpu-budget.sh judges the GPU
// path by.
//
// Usage: probe_gpu_window [SECONDS] [PANEL_UPDATES_PER_SECOND], under an X server (the budget
// script's session, or scripts/x-session.sh).

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLWindow>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "panels/PanelSnapshots.h"
#include "ui/gpu/ImageLayer.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/theme/Theme.h"
#include "ui/views/FullPlayerScene.h"

namespace corvatune {
namespace {

constexpr QSizeF kWindow(1280, 800);
const QRectF kHero(20, 64, 820, 420);

/// CPU seconds of this process's threads, leaving out the OpenGL rasteriser's.
double cpuSecondsButRasteriser() {
    double ticks = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(("/proc/self/task/" + task + "/comm").toStdString());
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe-", 0) == 0) continue;
        std::ifstream stat(("/proc/self/task/" + task + "/stat").toStdString());
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14 || i == 15) ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// The panels as one picture: cards of text and figures, drawn with QPainter.
QImage panelsPicture(int version, double pixelRatio) {
    QImage image((kWindow * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::text);
    const QRectF panels[] = {{860, 64, 400, 420}, {20, 500, 1240, 200}, {20, 716, 1240, 64}, {20, 8, 1240, 40}};
    for (const QRectF& panel : panels) {
        for (int row = 0; row * 22 + 30 < panel.height(); ++row) {
            painter.drawText(panel.adjusted(16, 12 + row * 22, -16, 0), QStringLiteral("Figure %1 · %2 %").arg(row).arg((version * 7 + row) % 100));
        }
    }
    return image;
}

class ProbeWindow : public QOpenGLWindow {
public:
    ProbeWindow(double seconds, double panelUpdates) : seconds_(seconds), panelUpdates_(panelUpdates) {
        resize(kWindow.toSize());
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(16);
        QObject::connect(&timer_, &QTimer::timeout, [this] { update(); });
        timer_.start();
    }
    ~ProbeWindow() override {
        makeCurrent();
        scene_.releaseGpu();
        overlay_.release();
        moving_.release();
        doneCurrent();
    }

protected:
    void paintGL() override {
        const double time = static_cast<double>(frames_) / 60.0;
        const int version = static_cast<int>(time * panelUpdates_);
        if (version != panelsVersion_ || panels_.isNull()) {
            panels_ = panelsPicture(version, devicePixelRatio());
            panelsVersion_ = version;
        }
        LiveSnapshot snap = testing::busySnapshot();
        snap.flash[0] = std::fmod(time * 2.0, 1.0);
        const Theme::Accent accent = Theme::accent(snap.load);
        if (cards_.isNull()) {
            cards_ = QImage((kWindow * devicePixelRatio()).toSize(), QImage::Format_ARGB32_Premultiplied);
            cards_.setDevicePixelRatio(devicePixelRatio());
            cards_.fill(Qt::transparent);
        }
        scene_.setFrame({{accent, time, snap.flash[0]}, cards_, kHero, {snap, time, accent}, {}});
        scene_.paint(kWindow, devicePixelRatio());
        overlay_.draw(panels_, QRectF(QPointF(0, 0), kWindow), kWindow);
        moving_.clear();
        for (int core = 0; core < 8; ++core) {
            const double level = 0.5 + 0.5 * std::sin(time * 3 + core);
            moving_.addRoundedRect(QRectF(880 + core * 44, 300 + 120 * (1 - level), 28, 120 * level), 6, accent.a);
        }
        for (int bar = 0; bar < 48; ++bar) {
            const double level = 0.5 + 0.5 * std::sin(time * 5 + bar * 0.3);
            moving_.addRoundedRect(QRectF(300 + bar * 12, 740 - 30 * level, 8, 30 * level), 2, accent.b);
        }
        moving_.addRoundedRect(QRectF(120 + (frames_ / 8 % 16) * 70, 520, 60, 160), 8, QColor(255, 255, 255, 40));
        moving_.draw(kWindow, devicePixelRatio());
        if (++frames_ == 120) {
            startCpu_ = cpuSecondsButRasteriser();
            clock_.start();
        }
        if (frames_ == 120 + static_cast<long>(seconds_ * 60)) report();
    }

private:
    void report() {
        const double cpu = cpuSecondsButRasteriser() - startCpu_;
        const double frames = static_cast<double>(frames_ - 120);
        std::printf("probe: %.1f frames/s, %.2f ms of CPU per frame but the rasteriser's, at %.1f panel pictures/s\n",
                    1000.0 * frames / static_cast<double>(clock_.elapsed()), 1000.0 * cpu / frames, panelUpdates_);
        std::fflush(stdout);
        timer_.stop();
        QTimer::singleShot(0, qApp, &QGuiApplication::quit);
    }

    double seconds_;
    double panelUpdates_;
    QTimer timer_;
    QElapsedTimer clock_;
    FullPlayerScene scene_;
    ImageLayer overlay_;
    ShapeBatch moving_;
    QImage panels_;
    QImage cards_;
    int panelsVersion_ = -1;
    long frames_ = 0;
    double startCpu_ = 0;
};

}  // namespace
}  // namespace corvatune

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const double panelUpdates = argc > 2 ? std::atof(argv[2]) : 4.0;
    corvatune::ProbeWindow window(seconds, panelUpdates);
    window.show();
    return QGuiApplication::exec();
}
