// Paint cost of the controls and the glass card at the sizes the views use, rendered offscreen
// into an image the way a frame would be. Each control is painted in its resting state and in
// the state it spends frames animating in (hovered, playing, dragged).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>

#include "ui/theme/GlassCard.h"
#include "ui/theme/GlassCardRenderer.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/SegmentedPill.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"
#include "ui/controls/ThinBar.h"

namespace corvatune {
namespace {

// Creates the process's single QApplication on the first call and returns the same one after that.
// Qt needs it before any widget exists, so each benchmark calls this first. argc and argv are
// static because QApplication refers to them for as long as it lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_ui_paint";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The platform plugin is chosen while QApplication is constructed, so the variable must be
        // set before that. A value already in the environment wins.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Renders the widget and its children into one reused image, without a shown window. The image
// takes the widget's size on entry, so callers resize and set the state first.
void paintWidget(benchmark::State& state, QWidget& widget) {
    QImage target(widget.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Translucent pixels would otherwise blend over the previous frame and build up.
        target.fill(Qt::transparent);
        widget.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["pixels"] = widget.width() * widget.height();
}

// Fakes the pointer entering at the widget's centre. sendEvent delivers before it returns, so the
// event is handled when painting starts. The centre comes from the current rect, so resize first.
void hoverInside(QWidget& widget) {
    const QPointF centre = QRectF(widget.rect()).center();
    QEnterEvent event(centre, centre, centre);
    QCoreApplication::sendEvent(&widget, &event);
}

void BM_IconButton(benchmark::State& state) {
    application();
    IconButton button({"gearshape", 14.0, 32.0, state.range(0) != 0, Theme::text, "Settings"});
    if (state.range(0) != 0) hoverInside(button);
    paintWidget(state, button);
}
BENCHMARK(BM_IconButton)->Arg(0)->Arg(1)->ArgName("activeHovered");

void BM_PlayPauseButton(benchmark::State& state) {
    application();
    // On a host, so its glow (drawn in a halo beside the button) is painted too.
    QWidget host;
    host.resize(120, 120);
    PlayPauseButton button(state.range(0) != 0, Theme::accent(0.4).a, 44.0, {}, &host);
    // Subtracting the button's own centre makes both centres meet, leaving even room around it.
    button.move(QRect(QPoint(), host.size()).center() - button.rect().center());
    paintWidget(state, host);
}
BENCHMARK(BM_PlayPauseButton)->Arg(0)->Arg(1)->ArgName("playing");

void BM_SegmentedPill(benchmark::State& state) {
    application();
    SegmentedPill pill({"Auto", "Manual"}, 0);
    // No layout sizes this widget, so it takes the size it asks for itself.
    pill.resize(pill.sizeHint());
    paintWidget(state, pill);
}
BENCHMARK(BM_SegmentedPill);

void BM_PremiumSlider(benchmark::State& state) {
    application();
    PremiumSlider slider(0.6, {0.0, 1.0}, Qt::white);
    slider.resize(static_cast<int>(state.range(0)), PremiumSlider::kHeight);
    hoverInside(slider);
    paintWidget(state, slider);
}
BENCHMARK(BM_PremiumSlider)->Arg(96)->Arg(240)->ArgName("width");

void BM_MenuPill(benchmark::State& state) {
    application();
    MenuPill pill("Scale", {"Minor Pentatonic", "Natural Minor", "Dorian", "Phrygian"}, 0);
    pill.resize(pill.sizeHint());
    paintWidget(state, pill);
}
BENCHMARK(BM_MenuPill);

void BM_ThinBar(benchmark::State& state) {
    application();
    ThinBar bar(0.42, Theme::accent(0.3).a, Theme::accent(0.3).b, 3.0);
    bar.resize(96, 3);
    paintWidget(state, bar);
}
BENCHMARK(BM_ThinBar);

// A hero-card sized glass card with its shadow, once its images are cached (every later frame).
void BM_GlassCardCached(benchmark::State& state) {
    application();
    const QSize card(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const double reach = GlassCardRenderer::shadowReach();
    // Room for the shadow on both sides: with a reach of 40, an 880 × 420 card would get a 960 ×
    // 500 image and start at (40, 40).
    QImage target(card + QSize(2 * static_cast<int>(reach), 2 * static_cast<int>(reach)), QImage::Format_ARGB32_Premultiplied);
    // One renderer and one rect serve the whole loop, so images kept from one iteration can be
    // used by the next.
    GlassCardRenderer renderer(22.0, Theme::accent(0.2).a);
    const QRectF rect(QPointF(reach, reach), QSizeF(card));
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        renderer.paintShadow(painter, rect);
        renderer.paintBackground(painter, rect);
        renderer.paintBorder(painter, rect);
    }
}
BENCHMARK(BM_GlassCardCached)->Args({880, 420})->Args({318, 420})->Args({1240, 150});

// The one-off cost of rendering a card at a new size (a window resize).
void BM_GlassCardNewSize(benchmark::State& state) {
    application();
    const double reach = GlassCardRenderer::shadowReach();
    QImage target(QSize(880, 420) + QSize(2 * static_cast<int>(reach), 2 * static_cast<int>(reach)),
                  QImage::Format_ARGB32_Premultiplied);
    GlassCardRenderer renderer(22.0, Theme::accent(0.2).a);
    int grow = 0;
    for (auto _ : state) {
        // The width runs from 860 to 879 and wraps, so consecutive iterations differ in size:
        // iteration 19 draws 879, iteration 20 draws 860 again. It stays below the 880 the image
        // allows for.
        const QRectF rect(QPointF(reach, reach), QSizeF(860 + (grow++ % 20), 420));
        QPainter painter(&target);
        renderer.paintShadow(painter, rect);
        renderer.paintBackground(painter, rect);
        renderer.paintBorder(painter, rect);
    }
}
BENCHMARK(BM_GlassCardNewSize)->Unit(benchmark::kMillisecond);

void BM_Symbol(benchmark::State& state) {
    application();
    QImage target(32, 32, QImage::Format_ARGB32_Premultiplied);
    // Opened once outside the loop, so starting and ending a painter is not part of the measured
    // cost.
    QPainter painter(&target);
    for (auto _ : state) {
        paintSymbol(painter, u"speaker.wave.2.fill", QPointF(16, 16), 14.0, Theme::text2, SymbolWeight::semibold);
    }
}
BENCHMARK(BM_Symbol);

}  // namespace
}  // namespace corvatune
