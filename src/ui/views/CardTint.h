#pragma once

#include <QColor>
#include <cstdlib>

namespace corvatune {

/// A glass card shows its tint at 5 % opacity, so a tint that moves by less than this per channel
/// changes the card by under half a level and is not worth re-rendering the card's cached images
/// (and its blurred shadow) for. Cards that follow the load-driven accent restyle only past it.
inline constexpr int kVisibleCardTintStep = 10;

/// Pure function; any thread.
inline bool cardTintVisiblyDiffers(const QColor& shown, const QColor& wanted) {
    const QColor a = shown.toRgb();
    const QColor b = wanted.toRgb();
    return std::abs(a.red() - b.red()) >= kVisibleCardTintStep || std::abs(a.green() - b.green()) >= kVisibleCardTintStep ||
           std::abs(a.blue() - b.blue()) >= kVisibleCardTintStep || a.alpha() != b.alpha();
}

}  // namespace corvatune
