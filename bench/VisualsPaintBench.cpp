// Paint cost per frame of the visualiser, the backgrounds and the system panel at their
// full-player sizes, rendered offscreen into an image with the software rasteriser. Frames are
// busy (every layer drawn) and the time moves on each frame. Budgets on one core of the 2-core
// machine: the hero-card visualiser 4 ms, every other panel 2 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <ctime>
#include <functional>
#include <vector>

#include "Percentiles.h"
#include "visuals/SampleSnapshots.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/SystemPanel.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/WaveformStrip.h"

namespace corvatune {
namespace {

using namespace corvatune::visualstest;

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_visuals_paint";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// CPU time of the whole process: Qt's software rasteriser hands the spans of tall fills to its own
// worker threads, so a frame's cost is what every thread spent on it (what one core would spend),
// measured apart from the time spent waiting while other work shares the machine.
double processCpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs `paintFrame(painter, frameIndex)` once per iteration into a cleared image of `size` and
// reports the distribution of per-frame CPU times in milliseconds.
void measureFrames(benchmark::State& state, QSize size, const std::function<void(QPainter&, int)>& paintFrame) {
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> millis;
    int frame = 0;
    for (auto _ : state) {
        const double start = processCpuMillis();
        target.fill(Qt::transparent);
        {
            QPainter painter(&target);
            paintFrame(painter, frame++);
        }
        benchmark::DoNotOptimize(target.constBits());
        millis.push_back(processCpuMillis() - start);
    }
    reportDistribution(state, millis, "cpu_ms");
}

double frameTime(int frame) { return 800'000'000.0 + frame / 60.0; }

void BM_VisualizerHeroCard(benchmark::State& state) {
    application();
    const QSize size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    VisualizerCanvas::Frame input{busySnapshot(2), 0, Theme::accent(0.45)};
    measureFrames(state, size, [&](QPainter& painter, int frame) {
        input.time = frameTime(frame);
        VisualizerCanvas::paint(painter, QSizeF(size), input, false, true);
    });
}
BENCHMARK(BM_VisualizerHeroCard)->Args({908, 430})->Args({1400, 700})->ArgNames({"w", "h"});

void BM_VisualizerMiniArtwork(benchmark::State& state) {
    application();
    VisualizerCanvas::Frame input{busySnapshot(2), 0, Theme::accent(0.45)};
    measureFrames(state, {84, 84}, [&](QPainter& painter, int frame) {
        input.time = frameTime(frame);
        VisualizerCanvas::paint(painter, QSizeF(84, 84), input, true, true);
    });
}
BENCHMARK(BM_VisualizerMiniArtwork);

void BM_WaveformStrip(benchmark::State& state) {
    application();
    const LiveSnapshot snap = busySnapshot(2);
    measureFrames(state, {340, 24}, [&](QPainter& painter, int) {
        WaveformStrip::paint(painter, QSizeF(340, 24), snap.levelHistory, Theme::accent(0.45), 1.4, 1.8);
    });
}
BENCHMARK(BM_WaveformStrip);

void BM_AuroraBackground(benchmark::State& state) {
    application();
    AuroraBackground::Renderer renderer;
    measureFrames(state, {1280, 800}, [&](QPainter& painter, int frame) {
        renderer.paint(painter, QSizeF(1280, 800), {Theme::accent(0.45), frameTime(frame), 0.5});
    });
}
BENCHMARK(BM_AuroraBackground);

// The same picture drawn at full resolution, for comparison with the reduced rendering.
void BM_AuroraBackgroundExact(benchmark::State& state) {
    application();
    measureFrames(state, {1280, 800}, [&](QPainter& painter, int frame) {
        AuroraBackground::paintExact(painter, QSizeF(1280, 800), {Theme::accent(0.45), frameTime(frame), 0.5});
    });
}
BENCHMARK(BM_AuroraBackgroundExact);

// The whole card as the window draws it: glass background and border from their caches, content.
void BM_SystemPanel(benchmark::State& state) {
    application();
    const auto cores = static_cast<std::size_t>(state.range(0));
    const auto efficiency = static_cast<int>(state.range(1));
    SystemPanel panel(nullptr, mixedRoles(efficiency, static_cast<int>(cores) - efficiency));
    panel.resize(318, 430);
    const LiveSnapshot snap = busySnapshot(cores);
    const auto names = noteNames(cores);
    panel.setFrame(snap, names, Theme::accent(snap.load));
    measureFrames(state, panel.size(), [&](QPainter& painter, int) {
        panel.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    });
}
BENCHMARK(BM_SystemPanel)->Args({12, 4})->Args({2, 0})->Args({20, 0})->ArgNames({"cores", "efficiency"});

}  // namespace
}  // namespace corvatune
