/*
 * Stacks the player views and the window's own controls in one frameless widget. The content fills
 * the whole window, and the buttons and resize grips are its siblings, so they must be raised
 * again whenever the content is swapped. A press that no child takes reaches the window itself and
 * starts a move.
 */
#include "app/MainWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "ui/controls/ResizeGrips.h"
#include "ui/theme/Theme.h"
#include "ui/controls/WindowButtons.h"

namespace corvatune {

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), buttons_(new WindowButtons(this)),
      grips_(new ResizeGrips(this)) {
    setWindowTitle(QStringLiteral("Corvatune"));
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(WindowManager::kFullDefaultSize);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    setContent(new QWidget(this));
}

void MainWindow::setContent(QWidget* content) {
    // Setting the same widget again must stop here, or the content would be scheduled for deletion
    // while still in use.
    if (content_ == content) return;
    // Deletion waits for the event loop, so the old content may itself have triggered the swap.
    if (content_) content_->deleteLater();
    content_ = content;
    if (content != nullptr) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    keepChromeOnTop();
}

void MainWindow::keepChromeOnTop() {
    buttons_->raise();
    grips_->raise();
}

void MainWindow::setWindowButtonsVisible(bool visible) { buttons_->setVisible(visible); }

void MainWindow::setUserResizable(bool resizable) { grips_->setEnabled(resizable); }

void MainWindow::bringToFront() {
    // Clears the minimised flag alone, so a maximised or full-screen window returns in that state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// isHidden reads the buttons' own flag, so the answer holds even while the whole window is not
// shown.
bool MainWindow::windowButtonsVisible() const { return !buttons_->isHidden(); }

bool MainWindow::isUserResizable() const { return grips_->isEnabled(); }

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
    buttons_->move(0, 0);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Presses that no control took land here: dragging the background moves the window.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr && !isFullScreen()) {
        // The window system carries out the move, because a Wayland client cannot position its own
        // window.
        windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::bg);
}

}  // namespace corvatune
