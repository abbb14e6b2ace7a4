#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class QObject;
class QWidget;

namespace corvatune {

/// The parts of a player frame whose drawing time is measured on their own.
/// `scene` is the GPU scene drawn under the panels (the background and the moving layers).
enum class FrameLayer : std::uint8_t { none, screen, background, picture, system, sequencer, playerBar, topBar, scene, count };

/// Counts the frames the player views draw, and where their drawing time goes, for the CPU-budget
/// measurements: when asked to, the program prints the running count once a second and on exit
/// (it never logs otherwise), so a measuring script can take the count over any window of time,
/// and once a second the milliseconds each layer took per frame. The first line names the
/// renderer ("renderer gpu <GL_RENDERER>" or "renderer software"), and a fall-back to software
/// while running prints it again. Main thread only.
class FrameStatistics {
public:
    static void countFrame() { ++frames_; }
    /// Counts a composition of the whole window's background (each one repaints the whole window).
    static void countBackgroundComposition() { ++backgroundCompositions_; }
    static std::int64_t frames() { return frames_; }

    /// True when the environment asks for the frame count on exit (CORVATUNE_FRAME_STATS=1).
    static bool requested();
    /// Prints "frames N" to standard error.
    static void report();
    /// Names the renderer now, then reports once a second from now on (needs a running event
    /// loop), with the time per layer.
    static void reportEverySecond();

    /// Marks `widget` and everything inside it as drawing `layer`.
    static void setLayer(QWidget* widget, FrameLayer layer);
    /// The layer that a paint event sent to `receiver` draws (screen when none is marked).
    static FrameLayer layerOf(const QObject* receiver);
    /// Whether layer times are being taken (only while the statistics are reported).
    static bool timingLayers() { return timing_; }

    /// Charges the time from its construction to its end to `layer`, less what nested scopes
    /// charge to theirs. Costs a clock read when layers are timed, nothing otherwise.
    class LayerScope {
    public:
        explicit LayerScope(FrameLayer layer);
        ~LayerScope();
        LayerScope(const LayerScope&) = delete;
        LayerScope& operator=(const LayerScope&) = delete;

    private:
        FrameLayer previous_ = FrameLayer::none;
    };

private:
    static void switchTo(FrameLayer layer);
    static void reportLayers();
    static void reportRenderer();

    static inline std::int64_t frames_ = 0;
    static inline std::int64_t backgroundCompositions_ = 0;
    // Read by the event hook, which runs for events on every thread.
    static inline std::atomic<bool> timing_ = false;
    static inline FrameLayer current_ = FrameLayer::none;
    static inline std::int64_t lastSwitchNs_ = 0;
    static inline std::array<std::int64_t, static_cast<std::size_t>(FrameLayer::count)> spentNs_{};
};

}  // namespace corvatune
