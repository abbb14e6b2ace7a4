// Paint cost per frame of the players, rendered offscreen into an image with software rendering:
// the hero card at its full-player size, the whole full player (the worst case: every widget
// repainted), the whole mini player and its artwork tile. Each frame hands a new snapshot (the
// step moves on, flashes decay).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "Percentiles.h"
#include "PaintBenchFixture.h"
#include "PlayingSequence.h"
#include "ui/theme/PoolPainter.h"
#include "model/ModelRig.h"
#include "panels/PanelSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/FullView.h"
#include "ui/views/HeroCard.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniView.h"

namespace corvatune::testing {
namespace {

constexpr QSize kHeroSize{888, 440};  // the hero card in a 1280 × 800 window


double frameTime(std::int64_t frame) { return 1000.0 + static_cast<double>(frame) / 60.0; }

template <typename PaintOnce>
void measureFrames(benchmark::State& state, QImage& target, PaintOnce paintOnce) {
    std::vector<double> micros;
    std::int64_t frame = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        target.fill(Theme::bg);
        paintOnce(frame++);
        benchmark::DoNotOptimize(target.constBits());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportDistribution(state, micros, "us");
    state.counters["pixels"] = target.width() * target.height();
}

void BM_HeroCardContent(benchmark::State& state) {
    AppModel& model = playingModel();
    HeroCard card(model);
    card.resize(kHeroSize);
    const LiveSnapshot busy = busySnapshot();
    QImage target(kHeroSize, QImage::Format_ARGB32_Premultiplied);
    QImage titleCache;
    VisualizerCanvas::KeptLayers kept;
    LiveSnapshot::LevelHistory history = busy.levelHistory;
    measureFrames(state, target, [&](std::int64_t frame) {
        LiveSnapshot snap = frameAt(busy, frame);
        // The level history moves on every other frame, as it does at 50 frames per second.
        if (frame % 2 == 0) std::rotate(history.begin(), history.begin() + 1, history.end());
        snap.levelHistory = history;
        card.setFrame(snap, frameTime(frame), Theme::accent(busy.load));
        // As the card paints itself: on the renderer's pool (see PoolPainter).
        const HeroCard::Inputs inputs = card.inputsAt(frameTime(frame));
        PoolPainter::paint(target, kHeroSize, 1.0, [&](QPainter& painter) {
            HeroCard::paint(painter, QSizeF(kHeroSize), inputs, titleCache, &kept);
        });
    });
}
BENCHMARK(BM_HeroCardContent)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A whole player view at its window size, every widget repainted each frame (the worst case).
template <typename View>
void measureWholeWindow(benchmark::State& state, QSize size) {
    View view(playingModel(), {});
    view.resize(size);
    const LiveSnapshot busy = busySnapshot();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    measureFrames(state, target, [&](std::int64_t frame) {
        view.showFrame(frameAt(busy, frame), frameTime(frame));
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    });
}

void BM_FullPlayerWholeWindow(benchmark::State& state) { measureWholeWindow<FullView>(state, {1280, 800}); }
BENCHMARK(BM_FullPlayerWholeWindow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A shown player window over a minute of realistic play, frame after frame: each frame hands the
// view its snapshot and lets the toolkit repaint whatever that made dirty, as the program does.
// The figure is the average cost of a frame with everything the design skips or keeps.
template <typename View>
void measurePlaying(benchmark::State& state, QSize size) {
    AppModel& model = playingModel();
    model.session().setWindowVisible(false);  // the benchmark, not the model's frame clock, drives the frames
    View view(model, {});
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
    PlayingSequence sequence;
    const auto frame = [&] {
        double time = 0;
        const LiveSnapshot snap = sequence.nextFrame(&time);
        view.showFrame(snap, time);
        // What the display's next frame does: the window paints what is dirty and shows it.
        QCoreApplication::sendPostedEvents();
        QEvent updateRequest(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(view.window(), &updateRequest);
    };
    // Two seconds first: the window's first pictures (shadows, glows, text layouts) are not what
    // a frame of play costs.
    for (int i = 0; i < 120; ++i) frame();
    QImage unused(1, 1, QImage::Format_ARGB32_Premultiplied);
    measureFrames(state, unused, [&](std::int64_t) { frame(); });
    model.session().setWindowVisible(true);
}

void BM_FullPlayerPlaying(benchmark::State& state) { measurePlaying<FullView>(state, {1280, 800}); }
BENCHMARK(BM_FullPlayerPlaying)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MiniPlayerPlaying(benchmark::State& state) { measurePlaying<MiniView>(state, {480, 124}); }
BENCHMARK(BM_MiniPlayerPlaying)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MiniPlayerWholeWindow(benchmark::State& state) { measureWholeWindow<MiniView>(state, {480, 124}); }
BENCHMARK(BM_MiniPlayerWholeWindow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MiniArtworkTile(benchmark::State& state) {
    benchApplication();
    const LiveSnapshot busy = busySnapshot();
    const int side = static_cast<int>(MiniArtworkTile::kSide);
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    RoundedPicture picture;
    measureFrames(state, target, [&](std::int64_t frame) {
        QPainter painter(&target);
        MiniArtworkTile::paintTile(painter, {frameAt(busy, frame), frameTime(frame), Theme::accent(busy.load)}, 0.0,
                                   picture);
    });
}
BENCHMARK(BM_MiniArtworkTile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvatune::testing
