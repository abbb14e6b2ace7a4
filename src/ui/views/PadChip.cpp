/*
 * Paints a mute button whose look mixes per-frame input with its own fades. setFrame brings the
 * flash and the chord, while a click only toggles the mute in the model, whose signal then comes
 * back to mutedChanged and starts the fade. forEachShape works out the capsule and dot for the
 * current moment, for paintEvent or for an outside drawer, and paintEvent adds the texts and keeps
 * repainting while a fade or press runs.
 */
#include "ui/views/PadChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "model/AppModel.h"
#include "ui/theme/FrameClock.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr double kPaddingX = 11.0;
constexpr double kPaddingY = 6.0;
constexpr double kSpacing = 7.0;
constexpr double kDotDiameter = 7.0;
constexpr double kGlowBlur = 4.0;
const QString kPadTitle = QStringLiteral("Pad");

QFont titleFont() { return systemFont(11.0, QFont::Medium); }
QFont chordFont(bool strikeOut) {
    QFont font = systemFont(12.0, QFont::DemiBold);
    font.setStrikeOut(strikeOut);
    return font;
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

}  // namespace

// The fade's start value is read from muted_, so muted_ must stay declared before mutedAmount_. A
// chip made while the pad is muted thus shows the muted look from its first paint, without a fade.
PadChip::PadChip(AppModel& model, QWidget* parent)
    : PressableButton(0.96, parent), model_(model), muted_(model.music().muted().contains(Instrument::pad)),
      mutedAmount_(muted_ ? 1.0 : 0.0) {
    setToolTip(QStringLiteral("The chord pad follows an i\u2013VI\u2013III\u2013VII progression. Click to mute."));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAction([this] { model_.music().toggleMute(Instrument::pad); });
    connect(&model_.music(), &MusicControls::mutedChanged, this, &PadChip::mutedChanged);
}

void PadChip::setFrame(double flash, const QString& chord) {
    // Clamping comes before the comparison, so a flash going from 1.2 to 1.5 counts as 1.0 both
    // times and causes no repaint.
    const double clamped = std::clamp(flash, 0.0, 1.0);
    if (chord != chord_) {
        chord_ = chord;
        sizeHint_.reset();
        updateGeometry();
        // Needed even when the shapes are drawn elsewhere, since the chord's text is painted by
        // the chip itself.
        update();
    }
    if (clamped != flash_) {
        flash_ = clamped;
        if (!shapesElsewhere_) update();
    }
}

void PadChip::setShapesElsewhere(bool elsewhere) {
    if (elsewhere == shapesElsewhere_) return;
    shapesElsewhere_ = elsewhere;
    update();
}

void PadChip::forEachShape(const FillShapeSink& shape) const {
    const double now = FrameClock::now();
    const double muted = mutedAmount_.value(now);
    const QRectF bounds = rect();
    shape(FillShape::capsule(bounds, Theme::white(0.07 + 0.05 * hover_.value(now))));
    const QPointF dot(kPaddingX + kDotDiameter / 2.0, bounds.center().y());
    // Unmuted, the opacity runs from 0.4 at rest to 1.0 at full flash; fully muted it is 0.2
    // whatever the flash. With a flash of 0.5 and the fade halfway, 0.7 + (0.2 - 0.7) * 0.5 gives
    // 0.45.
    const double dotOpacity = 0.4 + 0.6 * flash_ + (0.2 - 0.4 - 0.6 * flash_) * muted;
    // The glow goes first so that the dot lies over it, and it fades out entirely as the mute
    // completes.
    shape(FillShape::circleShadow(dot, kDotDiameter / 2.0, withAlpha(Theme::pad, flash_ * (1.0 - muted)), kGlowBlur));
    shape(FillShape::circle(dot, kDotDiameter / 2.0, withAlpha(Theme::pad, dotOpacity)));
}

void PadChip::mutedChanged() {
    const bool muted = model_.music().muted().contains(Instrument::pad);
    // The signal carries no instrument here, so a change that leaves the pad's own state alone
    // stops at this test and does not restart the fade.
    if (muted == muted_) return;
    muted_ = muted;
    mutedAmount_.animateTo(muted ? 1.0 : 0.0, Theme::quick, FrameClock::now());
    update();
}

void PadChip::hoverChanged(bool hovered, double now) { hover_.animateTo(hovered ? 1.0 : 0.0, Theme::quick, now); }

// Asked every frame by the panel, which lays out its header again when the chord's name changes
// width: measuring the texts each time would cost more than the chip's drawing.
QSize PadChip::sizeHint() const {
    if (sizeHint_) return *sizeHint_;
    const QFontMetricsF title(titleFont());
    // Measured without the strike-through in either state, because muting does not clear the
    // cached size.
    const QFontMetricsF chord(chordFont(false));
    const double width = 2.0 * kPaddingX + kDotDiameter + kSpacing + title.horizontalAdvance(kPadTitle) + kSpacing +
                         chord.horizontalAdvance(chord_);
    const double height = 2.0 * kPaddingY + std::max(title.height(), chord.height());
    // Rounded up so the texts are not cut: the fixed parts take 43, so texts of 20.4 and 30.3 give
    // 93.7 and a width of 94.
    sizeHint_ = QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    return *sizeHint_;
}

void PadChip::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    pressStyle().apply(painter, bounds, now);
    if (!shapesElsewhere_) forEachShape([&](const FillShape& shape) { shape.paint(painter); });

    double x = kPaddingX + kDotDiameter + kSpacing;
    // The extra 1.0 gives the title a little slack when drawn; it is taken off again before the
    // chord is placed, so the positions match the width sizeHint reserves.
    const double titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(kPadTitle) + 1.0;
    TextLine::paint(painter, QRectF(x, 0.0, titleWidth, bounds.height()), kPadTitle, titleFont(), Theme::text3,
                    Qt::AlignLeft);
    x += titleWidth - 1.0 + kSpacing;
    // The strike-through is a state, not a fade: it is there exactly while the pad is muted.
    const QColor chordColor = muted_ ? Theme::text3 : Theme::text;
    TextLine::paint(painter, QRectF(x, 0.0, bounds.width() - x, bounds.height()), chord_, chordFont(muted_),
                    chordColor, Qt::AlignLeft);
    // The flash is left out of this test because setFrame asks for its own repaint when it
    // changes.
    continueAnimating(mutedAmount_.isAnimating(now) || hover_.isAnimating(now) || pressStyle().isAnimating(now));
}

}  // namespace corvatune
