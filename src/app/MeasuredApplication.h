#pragma once

#include <QApplication>

namespace corvatune {

/// The window's application object. While frame statistics are taken, it charges the time of
/// every paint event to the layer the painted widget belongs to, and the rest of each window
/// update (walking the widgets, compositing and handing the frame to the display server) to the
/// screen. Otherwise it is a plain QApplication. Main thread only.
class MeasuredApplication : public QApplication {
    Q_OBJECT
public:
    MeasuredApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace corvatune
