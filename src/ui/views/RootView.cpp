/*
 * Keeps one player view in the window and at most one alert over it, both driven by signals from
 * the model. A mode change runs showMode, which builds the new view, fits it to the widget and
 * deletes the other. Error messages and audio notices meet in showAlert, and dismissing the alert
 * runs alertDismissed, which empties the model's message.
 */
#include "ui/views/RootView.h"

#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPushButton>

#include "model/AppModel.h"
#include "ui/theme/DarkChrome.h"
#include "ui/views/FullView.h"
#include "ui/views/MiniView.h"
#include "ui/views/PlayerCommands.h"

namespace corvatune {

RootView::RootView(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Qt erases no background for such a widget, so the player must cover the whole rectangle;
    // showMode and resizeEvent see to that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    commands_ = new PlayerCommands(model_, this);
    connect(&model_.window(), &WindowState::shownModeChanged, this, &RootView::showMode);
    connect(&model_.window(), &WindowState::errorMessageChanged, this, &RootView::errorMessageChanged);
    connect(&model_.session(), &EngineSession::audioNotice, this, &RootView::showAlert);
    // The signals connected above report only later changes, so the current mode and a message
    // already set are fetched here.
    showMode();
    errorMessageChanged();
}

RootView::~RootView() {
    if (alert_) alert_->disconnect(this);  // the alert's closing must not write into a model being torn down
}

FullView* RootView::fullView() const { return full_; }

MiniView* RootView::miniView() const { return mini_; }

QMessageBox* RootView::alert() const { return alert_; }

void RootView::openMenu(QPoint globalPosition) { commands_->popupMenu(globalPosition); }

void RootView::contextMenuEvent(QContextMenuEvent* event) { openMenu(event->globalPos()); }

void RootView::showMode() {
    const bool mini = model_.window().shownMode() == PlayerMode::mini;
    // Returns if the wanted player is already there. The second half matters in the constructor,
    // where both pointers are null and a wanted full player would otherwise count as present.
    if (mini == (mini_ != nullptr) && (full_ != nullptr || mini_ != nullptr)) return;
    auto open = [this](QPoint at) { openMenu(at); };
    QWidget* old = mini ? static_cast<QWidget*>(full_) : static_cast<QWidget*>(mini_);
    if (mini) {
        mini_ = new MiniView(model_, this);
    } else {
        full_ = new FullView(model_, open, this);
    }
    QWidget* shown = mini ? static_cast<QWidget*>(mini_) : static_cast<QWidget*>(full_);
    shown->setGeometry(rect());
    shown->show();
    delete old;  // the old view's frame driver goes with it, so nothing draws twice
}

void RootView::resizeEvent(QResizeEvent* /*event*/) {
    if (full_) full_->setGeometry(rect());
    if (mini_) mini_->setGeometry(rect());
}

void RootView::errorMessageChanged() {
    const QString message = model_.window().errorMessage();
    if (!message.isEmpty()) {
        showAlert(message);
    } else if (alert_) {
        // Otherwise closing would run alertDismissed, which would write to the model's message
        // while its change is still being handled.
        alert_->disconnect(this);
        alert_->close();  // deletes itself on close
    }
}

void RootView::showAlert(const QString& message) {
    if (!alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Audio problem"), QStringLiteral("Audio problem"),
                                 QMessageBox::NoButton, this);
        alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        alert_->setPalette(dialogPalette());
        alert_->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert_, &QDialog::finished, this, &RootView::alertDismissed);
        alert_->open();
    }
    alert_->setInformativeText(message);
}

void RootView::alertDismissed() {
    // Cleared first, so that an errorMessageChanged set off by the next line finds no alert to
    // close.
    alert_ = nullptr;
    model_.window().setErrorMessage(QString());
}

}  // namespace corvatune
