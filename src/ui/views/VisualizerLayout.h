#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

#include "ui/theme/Theme.h"
#include "ui/views/LevelBars.h"

namespace corvatune {

/// Where the visualiser puts its layers for a canvas size and form: the full form (the hero card)
/// leaves room for the level-history strip under the picture; the compact form (the mini player's
/// artwork tile) fills its small square. Also the orb and its ripple rings, which follow the
/// kick and snare flashes. Pure values and functions; any thread.
struct VisualizerLayout {
    QSizeF size;
    bool compact = false;
    bool history = false;        ///< the level-history strip is drawn (full form only)
    double margin = 28;          ///< left and right inset of the ribbon, sparkles and strip
    double visualHeight = 0;     ///< height of the picture above the strip
    double sizeBasis = 0;        ///< the shorter side of the picture
    QPointF centre;              ///< of the orb, and the ribbon's centre line
    double orbRadiusFactor = 0.3;
    int bandsUsed = 44;
    double ribbonAmplitude = 0;
    bool sparkles = true;

    static VisualizerLayout make(QSizeF size, bool compact, bool showHistory);

    /// The orb swells by up to 14 % with the kick.
    double orbRadius(double kick) const;

    /// A ripple ring: a fresh hit hugs the orb brightly, and as its flash decays the ring grows
    /// outwards and fades. Absent (opacity 0) while the flash is at or below 0.03.
    struct Ring {
        double radius = 0;
        QColor color;
        double lineWidth = 1;
        bool visible() const { return color.isValid() && color.alpha() > 0; }
    };
    Ring kickRing(double kick) const;
    Ring snareRing(double kick, double snare, const Theme::Accent& accent) const;

    /// How far from the centre the round layers can ever draw: the glow at a full kick or the
    /// widest ripple ring, with its stroke.
    double roundReach() const;
    /// Whether nothing drawn can pass the rounded corners of radius `cornerRadius`: the ribbon,
    /// the sparkles and the strip keep inside the side margins (the strip's marker of the present
    /// stays inside the arc), and the round layers must keep clear of every corner square.
    bool avoidsCorners(double cornerRadius) const;

    /// The level-history strip's rectangle (full form).
    QRectF historyRect() const;
    /// The bars of that strip: 3 wide on a pitch of 5, standing at 64 % of its height.
    LevelBars historyBars() const;
};

}  // namespace corvatune
