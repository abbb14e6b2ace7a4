#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace corvatune {

/// Tells the model whether the window can be seen: false while it is hidden, minimised or not
/// exposed (unmapped, on another workspace, or covered where the display server reports that),
/// true once it shows again. The visuals and the output analysis stop while it is false; the
/// music goes on.
///
/// Threads: main thread only. A child of the window it watches.
class WindowVisibility : public QObject {
    Q_OBJECT
public:
    WindowVisibility(QWidget* window, std::function<void(bool visible)> report);

    static bool isShowing(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QWidget* window_;
    std::function<void(bool)> report_;
    int lastReported_ = -1;
};

}  // namespace corvatune
