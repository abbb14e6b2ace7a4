/*
 * Maps a volume to a symbol name and paints that symbol in the middle of a fixed-size button,
 * keeping the name rather than the volume.
 */
#include "ui/views/SpeakerButton.h"

#include <QPainter>

#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"
#include "ui/views/PlayerBarReadouts.h"

namespace corvatune {
namespace {

constexpr double kSymbolSize = 12.0;
constexpr int kHeight = 20;

}  // namespace

// A plain tap target: no press feedback, only the pointing hand.
SpeakerButton::SpeakerButton(double volume, QWidget* parent)
    : PressableButton(1.0, parent), symbolName_(speakerSymbolName(volume)) {
    // Inside the constructor this resolves to this class's own sizeHint, even if a subclass
    // overrides it.
    setFixedSize(sizeHint());
}

QSize SpeakerButton::sizeHint() const { return {kWidth, kHeight}; }

void SpeakerButton::setVolume(double volume) {
    const QString name = speakerSymbolName(volume);
    // Volumes that map to the same symbol look alike, so they need no repaint.
    if (name == symbolName_) return;
    symbolName_ = name;
    update();
}

void SpeakerButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, symbolName_, QRectF(rect()).center(), kSymbolSize, Theme::text2, SymbolWeight::semibold);
}

}  // namespace corvatune
