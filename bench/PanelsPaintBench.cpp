// Paint cost per frame of the sequencer panel, the player bar and the settings popover at their
// full-player sizes, rendered offscreen into an image with software rendering. Each frame hands
// the panel a new snapshot (the step moves on, flashes decay) and repaints the whole panel with
// its children, the worst case a frame can ask for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>
#include <vector>

#include "Percentiles.h"
#include "PaintBenchFixture.h"
#include "model/ModelRig.h"
#include "panels/PanelSnapshots.h"
#include "ui/theme/Theme.h"
#include "ui/views/PlayerBar.h"
#include "ui/views/SequencerGridPainter.h"
#include "ui/views/SequencerLanes.h"
#include "ui/views/SequencerPanel.h"
#include "ui/views/SettingsPopover.h"

namespace corvatune::testing {
namespace {

constexpr int kFullWidth = 1240;  // the 1280-wide window less its side padding


// Renders `widget` once per iteration after `prepare(frame)`; reports the distribution.
template <typename Prepare>
void paintFrames(benchmark::State& state, QWidget& widget, Prepare prepare) {
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> micros;
    std::int64_t frame = 0;
    for (auto _ : state) {
        prepare(frame++);
        const auto start = std::chrono::steady_clock::now();
        target.fill(Qt::transparent);
        widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportDistribution(state, micros, "us");
    state.counters["pixels"] = widget.width() * widget.height();
}

void BM_SequencerPanelFrame(benchmark::State& state) {
    AppModel& model = playingModel();
    const int lanes = static_cast<int>(state.range(0));
    model.window().setShowAllLanes(lanes == 5);
    SequencerPanel panel(model);
    panel.resize(kFullWidth, panel.heightFor(lanes));
    const LiveSnapshot busy = busySnapshot();
    const Theme::Accent accent = Theme::accent(busy.load);
    paintFrames(state, panel, [&](std::int64_t frame) { panel.setFrame(frameAt(busy, frame), accent); });
}
BENCHMARK(BM_SequencerPanelFrame)->Arg(3)->Arg(5)->ArgName("lanes")->Unit(benchmark::kMicrosecond);

// The step grid alone, every cell of five lanes lit: the part that changes on every sixteenth.
void BM_SequencerGrid(benchmark::State& state) {
    benchApplication();
    LiveSnapshot snap = busySnapshot();
    for (auto& row : snap.grid) row.fill(0.8f);
    const std::set<Instrument> muted;
    const QSizeF size(kFullWidth - 2 * SequencerPanel::kPadding - SequencerPanel::kLabelColumnWidth -
                          SequencerPanel::kColumnGap,
                      laneBlockHeight(5, 24.0, 5.0));
    QImage target((size + QSizeF(24, 24)).toSize(), QImage::Format_ARGB32_Premultiplied);
    SequencerGridPainter grid;
    std::int64_t frame = 0;
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        painter.translate(12, 12);
        grid.paint(painter, size, {visibleLanes(true), &snap.grid, frame++ % 16, true, &muted, 24.0, 5.0});
    }
}
BENCHMARK(BM_SequencerGrid)->Unit(benchmark::kMicrosecond);

void BM_PlayerBarFrame(benchmark::State& state) {
    AppModel& model = playingModel();
    PlayerBar bar(model);
    bar.resize(kFullWidth, PlayerBar::kHeight);
    const LiveSnapshot busy = busySnapshot();
    const Theme::Accent accent = Theme::accent(busy.load);
    paintFrames(state, bar, [&](std::int64_t frame) {
        bar.setFrame(frameAt(busy, frame), accent, 1000.0 + static_cast<double>(frame) / 60.0);
    });
}
BENCHMARK(BM_PlayerBarFrame)->Unit(benchmark::kMicrosecond);

// The popover is not redrawn per frame, but a slider drag repaints it on every pointer movement.
void BM_SettingsPopoverDrag(benchmark::State& state) {
    AppModel& model = playingModel();
    model.music().assignAutoBPM(false);
    SettingsPopover popover(model);
    popover.adjustSize();
    paintFrames(state, popover, [&](std::int64_t frame) { model.music().setManualBPM(static_cast<double>(60 + frame % 120)); });
    model.music().assignAutoBPM(true);
}
BENCHMARK(BM_SettingsPopoverDrag)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvatune::testing
