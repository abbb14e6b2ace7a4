#pragma once

#include <QColor>

#include "ui/theme/FillShape.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressableButton.h"

namespace corvatune {

/// The large round play/pause button: a white disc with a dark play or pause symbol and a glow
/// of the accent colour beneath that grows while playing. Switching the state cross-fades the
/// symbols with a scale from 0.6; hovering grows the button by 6 %.
///
/// Only the disc answers the pointer: the widget is the disc grown by hover, larger than
/// `diameter` by `margin()` on every side and masked to a circle, and the glow is drawn in a
/// halo beneath it. Layouts centre the widget on the disc. A GPU layer under the button may draw
/// the glow instead (`setGlowElsewhere`, from `glow()`): the halo then paints nothing and the
/// button repaints for no accent. Main thread only.
class PlayPauseButton : public PressableButton {
    Q_OBJECT
public:
    PlayPauseButton(bool isPlaying, const QColor& accent, double diameter, std::function<void()> action = {},
                    QWidget* parent = nullptr);

    void setPlaying(bool isPlaying);
    void setAccent(const QColor& accent);
    bool isPlaying() const { return isPlaying_; }
    double diameter() const { return diameter_; }
    double margin() const;
    void setGlowElsewhere(bool elsewhere);
    /// The glow as it shows now, in the button's coordinates.
    FillShape glow() const;

    QSize sizeHint() const override;

    static QString symbolFor(bool isPlaying) { return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintHalo(QPainter& painter) override;
    bool hitButton(const QPoint& position) const override;
    void hoverChanged(bool hovered, double now) override;

private:
    double hoverScale(double now) const;
    void paintSymbolLayer(QPainter& painter, bool playingSymbol, double visibility, QPointF centre) const;

    bool isPlaying_;
    QColor accent_;
    bool glowElsewhere_ = false;
    double diameter_;
    AnimatedValue hover_{0.0};
    AnimatedValue playing_;  // 0 stopped … 1 playing: the glow and the symbol cross-fade
};

}  // namespace corvatune
