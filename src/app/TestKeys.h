#pragma once

class QWidget;

namespace corvatune {

/// A test hook for sessions without a keyboard (a headless Wayland compositor has none): with
/// CORVATUNE_TEST_KEYS set to a key sequence in Qt's portable text ("Ctrl+Shift+M", up to four
/// keys separated by ", "), the window is made the active window once it shows and receives those
/// keys one by one, 500 ms apart, as typed keys, so its shortcuts are matched as a user's would
/// be. Without the variable nothing happens. Main thread only; call once the window shows.
void typeTestKeys(QWidget& window);

}  // namespace corvatune
