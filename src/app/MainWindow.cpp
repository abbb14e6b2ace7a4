#include "app/MainWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace corvatune {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Corvatune");
    resize(1280, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(10, 10, 16));
}

}  // namespace corvatune
