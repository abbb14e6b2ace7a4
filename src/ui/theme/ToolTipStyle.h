#pragma once

namespace corvatune {

/// Gives the application's tooltips the dark look of the rest of the window. Call once after the
/// application object exists. Main thread only.
void installToolTipStyle();

}  // namespace corvatune
