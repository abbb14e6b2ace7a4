/*
 * Paints a lane's dot, name and driver text from two changing values: the flash handed in for each
 * frame and a mute amount that eases between 0 and 1. The mute button only asks the model to
 * toggle; the look follows when the model's signal comes back, so a mute made elsewhere takes the
 * same path. The dot's shapes come from one method whether they are painted here or fetched by
 * another layer.
 */
#include "ui/views/LaneLabel.h"

#include <QPainter>
#include <QPaintEvent>
#include <algorithm>

#include "model/AppModel.h"
#include <QFontMetricsF>
#include "ui/theme/FrameClock.h"
#include "ui/controls/IconButton.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/InstrumentColors.h"
#include "ui/views/InstrumentDriver.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr double kSpacing = 9.0;
constexpr double kGlowBlur = 5.0;
constexpr double kButtonDiameter = 24.0;

QFont nameFont() { return systemFont(13.0, QFont::DemiBold); }
QFont driverFont() { return systemFont(10.0, QFont::Medium); }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor fade(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(static_cast<float>(lerp(from.redF(), to.redF(), t)),
                            static_cast<float>(lerp(from.greenF(), to.greenF(), t)),
                            static_cast<float>(lerp(from.blueF(), to.blueF(), t)),
                            static_cast<float>(lerp(from.alphaF(), to.alphaF(), t)));
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// Only the symbol, the active flag and the help text vary with the mute state, and mutedChanged
// passes on just those three; another field made to depend on it must be passed on there too.
IconButton::Style muteStyle(Instrument instrument, bool muted) {
    const QString name = QString::fromUtf8(label(instrument).data(), static_cast<qsizetype>(label(instrument).size()));
    return {muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"), 10.5,
            kButtonDiameter, muted, Theme::warn, (muted ? QStringLiteral("Unmute ") : QStringLiteral("Mute ")) + name};
}

}  // namespace

// A playing lane at flash 0.5 gets a dot opacity of 0.675 and a glow of 0.45; a fully muted one
// gets 0.18 and 0 whatever the flash. Only the upper end of the flash is limited here, as setFlash
// already clamps both.
LaneLabel::Look LaneLabel::lookFor(double mutedAmount, double flash) {
    const double f = std::min(flash, 1.0);
    return {lerp(0.35 + 0.65 * f, 0.18, mutedAmount), lerp(0.9 * f, 0.0, mutedAmount),
            fade(Theme::text, Theme::text3, mutedAmount)};
}

// The mute amount starts at its end value, so a lane that is already muted appears dimmed without
// easing. It is initialised from muted_, which must therefore stay declared before it.
LaneLabel::LaneLabel(AppModel& model, Instrument instrument, double height, QWidget* parent)
    : QWidget(parent), model_(model), instrument_(instrument), muted_(model.music().muted().contains(instrument)),
      mutedAmount_(muted_ ? 1.0 : 0.0) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedHeight(static_cast<int>(height));
    muteButton_ = new IconButton(muteStyle(instrument, muted_), [this] { model_.music().toggleMute(instrument_); }, this);
    connect(&model_.music(), &MusicControls::mutedChanged, this, &LaneLabel::mutedChanged);
}

void LaneLabel::setLaneGeometry(const QRect& lane) {
    // A lane at x 20 and 200 wide puts the widget at x 12 and 208 wide, so the lane's left edge is
    // at local x 8. The button is placed afterwards because its position uses the new width.
    setGeometry(lane.adjusted(-kGlowMargin, 0, 0, 0));
    muteButton_->move(width() - muteButton_->width(), (height() - muteButton_->height()) / 2);
}

void LaneLabel::setFlash(double flash) {
    const double clamped = std::clamp(flash, 0.0, 1.0);
    if (clamped == flash_) return;
    flash_ = clamped;
    // Only the dot depends on the flash, so the rest of the label is left out of the update.
    if (!dotElsewhere_) update(dotArea().toAlignedRect());
}

void LaneLabel::setDotElsewhere(bool elsewhere) {
    if (elsewhere == dotElsewhere_) return;
    dotElsewhere_ = elsewhere;
    update();
}

void LaneLabel::forEachDotShape(const FillShapeSink& shape) const {
    const Look look = lookFor(mutedAmount_.value(FrameClock::now()), flash_);
    const QColor color = instrumentColor(instrument_);
    const QPointF centre(kGlowMargin + kDotDiameter / 2.0, height() / 2.0);
    // The glow goes first so that the dot lies over it.
    shape(FillShape::circleShadow(centre, kDotDiameter / 2.0, withAlpha(color, look.glowOpacity), kGlowBlur));
    shape(FillShape::circle(centre, kDotDiameter / 2.0, withAlpha(color, look.dotOpacity)));
}

void LaneLabel::mutedChanged() {
    const bool muted = model_.music().muted().contains(instrument_);
    // The signal may concern another lane, so each label compares its own state and stops if that
    // is unchanged.
    if (muted == muted_) return;
    muted_ = muted;
    const IconButton::Style style = muteStyle(instrument_, muted);
    muteButton_->setSystemName(style.systemName);
    muteButton_->setActive(muted);
    muteButton_->setHelp(style.help);
    mutedAmount_.animateTo(muted ? 1.0 : 0.0, Theme::quick, FrameClock::now());
    update();
}

// The centre must match the one in forEachDotShape, or a flash would leave parts of the old glow
// on screen.
QRectF LaneLabel::dotArea() const {
    const double reach = circleShadowReach(kGlowBlur) + 1.0;
    const double centreX = kGlowMargin + kDotDiameter / 2.0;
    return {centreX - kDotDiameter / 2.0 - reach, 0.0, kDotDiameter + 2.0 * reach, static_cast<double>(height())};
}

void LaneLabel::paintEvent(QPaintEvent* event) {
    const double now = FrameClock::now();
    const double mutedAmount = mutedAmount_.value(now);
    const Look look = lookFor(mutedAmount, flash_);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!dotElsewhere_) forEachDotShape([&](const FillShape& shape) { shape.paint(painter); });

    const double textLeft = kGlowMargin + kDotDiameter + kSpacing;
    // The texts start at x 25; an update that ends to the left of them skips measuring and drawing
    // them.
    if (event->rect().right() >= static_cast<int>(textLeft)) {
        const QString name = QString::fromUtf8(label(instrument_).data(), static_cast<qsizetype>(label(instrument_).size()));
        const std::string_view drive = driver(instrument_);
        const QString driverText = QString::fromUtf8(drive.data(), static_cast<qsizetype>(drive.size()));
        const double nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(name);
        const double textRight = muteButton_->x();
        // The name takes its width first, up to the button, and the driver text gets what is left.
        // With the button at 150, a name 40 wide ends at 66 and leaves 75 to 150; a name 200 wide
        // is cut to 125 and leaves the driver no width.
        const QRectF nameRect(textLeft, 0.0, std::min(nameWidth + 1.0, textRight - textLeft), height());
        TextLine::paint(painter, nameRect, name, nameFont(), look.nameColor, Qt::AlignLeft);
        const double driverLeft = nameRect.right() + kSpacing;
        TextLine::paint(painter, QRectF(driverLeft, 0.0, std::max(textRight - driverLeft, 0.0), height()), driverText,
                        driverFont(), Theme::text3, Qt::AlignLeft);
    }
    // Only the mute easing needs frames requested here; flashes bring their own updates through
    // setFlash.
    if (mutedAmount_.isAnimating(now)) FrameClock::of(this).requestFrame(this);
}

}  // namespace corvatune
