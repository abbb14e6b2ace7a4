#pragma once

#include <QWidget>

namespace corvatune {

/// The program's one window: dark, 1280 × 800, centred on its screen. Main thread only.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvatune
