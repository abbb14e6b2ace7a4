#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/PlayerMode.h"

class QPropertyAnimation;

namespace corvatune {

/// What the window manager needs from the window beyond plain geometry: its own title-bar buttons
/// and its resize edges. The main window implements it; a window without it just keeps its chrome.
class WindowChrome {
public:
    virtual ~WindowChrome() = default;
    virtual void setWindowButtonsVisible(bool visible) = 0;
    virtual void setUserResizable(bool resizable) = 0;
};

/// Owns the geometry and chrome of the one player window and switches it between the full player
/// (large, resizable, with window buttons) and the mini player (480 × 124, fixed, no buttons, may
/// float above other windows). The switch animates the frame for 0.42 s keeping the top-left
/// corner in place, remembers the full size across a trip to the mini player, leaves full screen
/// first, and queues a request that arrives mid-animation (only the latest queued one runs).
/// The content swap is a callback run exactly once per accepted request, at the moment the
/// content should change, so views switch layouts in step with the window.
///
/// Threads: main thread only. Animation landings, the full-screen exit and its 3 s fallback are
/// all delivered on the main thread.
class WindowManager : public QObject {
    Q_OBJECT
public:
    /// The program's window manager, created on first use.
    static WindowManager& shared();

    WindowManager();
    ~WindowManager() override;

    /// Takes charge of `window` (held weakly). Does nothing if that window is already attached.
    void attach(QWidget* window, PlayerMode mode, bool miniOnTop);
    void transition(PlayerMode mode, bool miniOnTop, std::function<void()> swapContent);
    /// In the mini player, floats the window above others or not; the full player stays normal.
    void updateLevel(bool miniOnTop);
    /// Puts the window into the geometry and chrome of `mode`; `completion` runs once it landed.
    void applyFrame(PlayerMode mode, bool miniOnTop, bool animated, std::function<void()> completion = {});

    PlayerMode mode() const { return mode_; }
    bool isTransitioning() const { return transitioning_; }
    std::optional<QRect> savedFullFrame() const { return fullFrame_; }
    QWidget* window() const { return window_; }

    /// False where the window system lets no program keep itself on top (Wayland).
    static bool canKeepOnTop();

    static constexpr QSize kMiniSize{480, 124};
    static constexpr QSize kFullDefaultSize{1280, 800};
    static constexpr QSize kFullMinimumSize{1100, 700};
    static constexpr QSize kFullMaximumSize{100000, 100000};
    static constexpr int kAnimationMilliseconds = 420;
    static constexpr int kFullScreenExitTimeoutMilliseconds = 3000;

signals:
    /// An animated frame change towards `target` has begun.
    void frameAnimationStarted(corvatune::PlayerMode target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Request {
        PlayerMode mode;
        bool miniOnTop;
        std::function<void()> swapContent;
    };

    bool windowShowing() const;
    void waitForFullScreenExit(Request request);
    void giveUpWaitingIfStillFullScreen();
    void finishFullScreenExit();
    void animationLanded();
    void startAnimated(Request request);
    QRect targetFrame(PlayerMode mode, const QRect& current) const;
    void applyChrome(PlayerMode mode, bool miniOnTop);
    void setLimits(const QSize& minimum, const QSize& maximum);
    void setTrafficLights(bool hidden);
    void setFloating(bool floating);

    QPointer<QWidget> window_;
    std::optional<QRect> fullFrame_;
    PlayerMode mode_ = PlayerMode::full;
    bool transitioning_ = false;
    std::optional<Request> pending_;
    bool observingFullScreenExit_ = false;
    std::function<void()> afterFullScreen_;
    QPointer<QPropertyAnimation> animation_;
};

}  // namespace corvatune
