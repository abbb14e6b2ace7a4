/*
 * Works as a stopwatch with one running total per layer: each switch charges the time since the
 * previous switch to the layer being left, and a scope switches to its own layer and then back to
 * the one it interrupted. A one-second timer turns the totals into milliseconds per frame, prints
 * them to standard error and zeroes them. Frames are counted in any case, but layer times are
 * taken only after reportEverySecond has set timing_.
 */
#include "ui/views/FrameStatistics.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "ui/gpu/RendererChoice.h"

namespace corvatune {
namespace {

const char* const kLayerProperty = "corvatuneFrameLayer";

// The names printed for the layers, in FrameLayer order (none is never printed).
constexpr std::array<const char*, static_cast<std::size_t>(FrameLayer::count)> kLayerNames{
    "", "screen", "background", "picture", "system", "sequencer", "playerbar", "topbar", "scene"};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool FrameStatistics::requested() {
    const char* value = std::getenv("CORVATUNE_FRAME_STATS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void FrameStatistics::report() {
    std::fprintf(stderr, "frames %lld\n", static_cast<long long>(frames_));
    std::fflush(stderr);
}

void FrameStatistics::reportEverySecond() {
    timing_ = true;
    reportRenderer();
    // The application object owns the timer, so it has to exist by now. Call this once: a second
    // timer would share the same totals and cut each interval short.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        reportRenderer();
        report();
        reportLayers();
    });
    timer->start(1000);
}

// Says which renderer draws when it was not said yet or has changed since (a fall-back).
void FrameStatistics::reportRenderer() {
    static std::optional<Renderer> said;
    const RendererDecision& decision = RendererChoice::decision();
    if (said == decision.renderer) return;
    said = decision.renderer;
    if (decision.renderer == Renderer::gpu) {
        std::fprintf(stderr, "renderer gpu %s\n", decision.openGlRenderer.c_str());
    } else {
        std::fputs("renderer software\n", stderr);
    }
    std::fflush(stderr);
}

void FrameStatistics::reportLayers() {
    static std::int64_t framesBefore = 0;
    // frames_ runs on from the start because report prints it, so this interval's share is a
    // difference: 300 before and 360 now gives 60 frames, and 120 ms spent in a layer prints as
    // 2.00.
    const std::int64_t frames = frames_ - framesBefore;
    framesBefore = frames_;
    std::string line = "layers ms/frame";
    // Starts at 1 to leave out none, which has no printed name and is never charged.
    for (std::size_t i = 1; i < spentNs_.size(); ++i) {
        const double ms = frames > 0 ? static_cast<double>(spentNs_[i]) / 1e6 / static_cast<double>(frames) : 0.0;
        char entry[48];
        std::snprintf(entry, sizeof entry, " %s=%.2f", kLayerNames[i], ms);
        line += entry;
        spentNs_[i] = 0;
    }
    std::fprintf(stderr, "%s backgrounds/s=%lld\n", line.c_str(), static_cast<long long>(backgroundCompositions_));
    backgroundCompositions_ = 0;
    std::fflush(stderr);
}

void FrameStatistics::setLayer(QWidget* widget, FrameLayer layer) {
    widget->setProperty(kLayerProperty, static_cast<int>(layer));
}

FrameLayer FrameStatistics::layerOf(const QObject* receiver) {
    // The nearest mark wins, so a marked panel overrides the view around it. The walk ends at the
    // first window, after looking at its own mark, so a dialog does not inherit the layer of the
    // window that owns it.
    for (const QObject* object = receiver; object != nullptr; object = object->parent()) {
        const QVariant marked = object->property(kLayerProperty);
        if (marked.isValid()) return static_cast<FrameLayer>(marked.toInt());
        if (object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow()) break;
    }
    return FrameLayer::screen;
}

void FrameStatistics::switchTo(FrameLayer layer) {
    const std::int64_t now = nowNs();
    // none means no scope was open, so the time between scopes is dropped.
    if (current_ != FrameLayer::none) spentNs_[static_cast<std::size_t>(current_)] += now - lastSwitchNs_;
    lastSwitchNs_ = now;
    current_ = layer;
}

FrameStatistics::LayerScope::LayerScope(FrameLayer layer) {
    if (!timing_) return;
    previous_ = current_;
    switchTo(layer);
}

FrameStatistics::LayerScope::~LayerScope() {
    if (timing_) switchTo(previous_);
}

}  // namespace corvatune
