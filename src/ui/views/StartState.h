#pragma once

namespace corvatune {

class AppModel;
class RootView;

/// Puts a freshly started window into a chosen state for screenshots and CPU measurements, read
/// from CORVATUNE_START_STATE: comma-separated words "playing", "mini", "hovered" (the mini
/// player as if the pointer were over it), "settings" (the settings popover open), "alert"
/// (an audio error shown), "minimized" (the window minimised, or hidden where nothing can
/// minimise it) and "paused" (played for a second, then paused). Unknown words are ignored; without the variable nothing changes.
/// Main thread only; call once the window shows.
void applyStartState(AppModel& model, RootView& root);

}  // namespace corvatune
