#pragma once

#include <QColor>

#include "ui/theme/Animation.h"

namespace corvatune {

/// Pure white or black at an opacity (0…1).
constexpr QColor whiteAt(double opacity) { return QColor(255, 255, 255, static_cast<int>(opacity * 255.0 + 0.5)); }
constexpr QColor blackAt(double opacity) { return QColor(0, 0, 0, static_cast<int>(opacity * 255.0 + 0.5)); }

/// The program's named colours, its load-driven accent pair and its two standard animations.
/// A namespace of constants; `accent` is a pure function. Any thread (QColor values only).
struct Theme {
    static constexpr QColor white(double opacity) { return whiteAt(opacity); }
    static constexpr QColor black(double opacity) { return blackAt(opacity); }

    static constexpr QColor bg{9, 9, 13};
    static constexpr QColor hairline = whiteAt(0.08);
    static constexpr QColor text = whiteAt(0.94);
    static constexpr QColor text2 = whiteAt(0.6);
    static constexpr QColor text3 = whiteAt(0.36);

    static constexpr QColor kick{255, 122, 144};
    static constexpr QColor bass{156, 140, 255};
    static constexpr QColor snare{255, 179, 107};
    static constexpr QColor hat{127, 211, 255};
    static constexpr QColor keys{123, 235, 180};
    static constexpr QColor pad{210, 176, 255};
    static constexpr QColor warn{255, 196, 107};
    static constexpr QColor bad{255, 107, 122};

    static constexpr Animation spring = Animation::spring(0.38, 0.82);
    static constexpr Animation quick = Animation::easeOut(0.16);

    /// The leading (`a`) and trailing (`b`) accent colours of gradients.
    struct Accent {
        QColor a;
        QColor b;
    };

    /// Blue/cyan at rest, violet/pink at half load, red/orange at full load, continuous in between.
    /// Negative or not-a-number loads count as 0; loads above 1 as 1.
    static Accent accent(double load);

    /// Whether two accents differ by less than `levels` on every channel of both colours: the
    /// load nudges the accent by a level or two many times a second, which a picture drawn in it
    /// need not be drawn again for. Not transitive: compare with the accent of the picture shown.
    static bool accentsWithin(const Accent& first, const Accent& second, int levels);
    /// Whether two colours differ by less than `levels` on each of red, green and blue, with the
    /// same alpha.
    static bool coloursWithin(const QColor& first, const QColor& second, int levels);
};

}  // namespace corvatune
