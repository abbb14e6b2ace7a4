#include "app/TestKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvatune {

void typeTestKeys(QWidget& window) {
    const QKeySequence keys = QKeySequence::fromString(qEnvironmentVariable("CORVATUNE_TEST_KEYS"));
    QPointer<QWidget> target(&window);
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination key = keys[static_cast<uint>(i)];
        QTimer::singleShot(500 * (i + 1), &window, [target, key] {
            if (!target) return;
            // A compositor without a keyboard never activates the window, and window
            // shortcuts match only in the active window.
            QApplication::setActiveWindow(target);
            QWidget* receiver = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : target.data();
            // Sent, not posted: Qt then offers the key to the shortcuts first, as it does a typed one.
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(receiver, &press);
            QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(receiver, &release);
        });
    }
}

}  // namespace corvatune
