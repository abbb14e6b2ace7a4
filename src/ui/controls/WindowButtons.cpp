/*
 * Paints three dots in a row and turns a click on one into an action on the top-level window.
 * buttonRect is the single source of the geometry, used for painting and, through buttonAt, for
 * hit testing. A press stores its dot in pressed_, and the release acts only if it lands on the
 * same one. Entering and leaving steer hover_, which paintEvent reads as the opacity of the
 * symbols.
 */
#include "ui/controls/WindowButtons.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>

#include "ui/theme/FrameClock.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr double kFirstCentreX = 20.0;
constexpr double kPitch = 20.0;

struct Look {
    WindowButtons::Button button;
    QColor color;
    const char16_t* symbol;
};

constexpr std::array<Look, 3> kLooks{{
    {WindowButtons::Button::close, Theme::bad, u"xmark"},
    {WindowButtons::Button::minimise, Theme::warn, u"minus"},
    {WindowButtons::Button::zoom, Theme::keys, u"plus"},
}};

}  // namespace

WindowButtons::WindowButtons(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    setFixedSize(kWidth, kHeight);
    setToolTip(QString());
}

QRectF WindowButtons::buttonRect(Button button) const {
    // The enum's order is the order on screen: close is 0, so the centres lie at 20, 40 and 60,
    // and the zoom dot spans x from 54 to 66.
    const double centreX = kFirstCentreX + kPitch * static_cast<int>(button);
    return {centreX - kDiameter / 2.0, kHeight / 2.0 - kDiameter / 2.0, kDiameter, kDiameter};
}

std::optional<WindowButtons::Button> WindowButtons::buttonAt(QPointF position) const {
    // The widened areas are 16 across at a pitch of 20, so they never overlap and the order of the
    // search does not matter.
    for (const Look& look : kLooks) {
        // A little slack around each dot: they are small targets.
        if (buttonRect(look.button).adjusted(-2, -2, 2, 2).contains(position)) return look.button;
    }
    return std::nullopt;
}

void WindowButtons::trigger(Button button) {
    QWidget* window = this->window();
    switch (button) {
        case Button::close: window->close(); break;
        case Button::minimise: window->showMinimized(); break;
        case Button::zoom: window->isFullScreen() ? window->showNormal() : window->showFullScreen(); break;
    }
}

void WindowButtons::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? buttonAt(event->position()) : std::nullopt;
    if (!pressed_) event->ignore();  // the gaps between the dots still move the window
}

void WindowButtons::mouseReleaseEvent(QMouseEvent* event) {
    // The press is taken and cleared before trigger runs, so each press acts at most once, and
    // sliding off the dot before releasing cancels it.
    const std::optional<Button> pressed = std::exchange(pressed_, std::nullopt);
    if (pressed && buttonAt(event->position()) == pressed) trigger(*pressed);
}

void WindowButtons::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover_.animateTo(1.0, Theme::quick, FrameClock::now());
    update();
}

void WindowButtons::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover_.animateTo(0.0, Theme::quick, FrameClock::now());
    update();
}

void WindowButtons::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    const double hover = hover_.value(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Look& look : kLooks) {
        const QRectF dot = buttonRect(look.button);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.color);
        painter.drawEllipse(dot);
        if (hover > 0.01) {
            paintSymbol(painter, QStringView(look.symbol), dot.center(), kDiameter * 0.62, Theme::black(0.6 * hover),
                        SymbolWeight::bold);
        }
    }
    // Each frame asks for the next while the fade runs; without this the symbols would stay at the
    // opacity of the first frame.
    if (hover_.isAnimating(now)) FrameClock::of(this).requestFrame(this);
}

}  // namespace corvatune
