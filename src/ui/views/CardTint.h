#pragma once

#include <QColor>

#include "ui/theme/Theme.h"

namespace corvatune {

/// A glass card shows its tint at 5 % opacity, so a tint that moves by less than this per channel
/// changes the card by under half a level and is not worth re-rendering the card's cached images
/// (and its blurred shadow) for. Cards that follow the load-driven accent restyle only past it.
inline constexpr int kVisibleCardTintStep = 10;

/// Pure function; any thread.
inline bool cardTintVisiblyDiffers(const QColor& shown, const QColor& wanted) {
    return !Theme::coloursWithin(shown, wanted, kVisibleCardTintStep);
}

}  // namespace corvatune
