/*
 * Shows a title and the chosen label in a capsule, and opens a menu on a click. `openMenu` builds
 * that menu afresh from the current labels and selection, and the chosen entry comes back through
 * `choose`. Changes of labels or selection pass through `setSelection`, which keeps the index
 * either empty or valid. `sizeHint` and `paintEvent` add up the same fonts, paddings and
 * `titleRun`, so a change to one layout needs the same change in the other.
 */
#include "ui/controls/MenuPill.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "ui/controls/ChoiceMenu.h"
#include "ui/theme/FrameClock.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr double kSpacing = 6.0;
constexpr double kPaddingX = 11.0;
constexpr double kPaddingY = 6.0;
constexpr double kChevronSize = 8.0;

QFont titleFont() { return systemFont(11.0, QFont::Medium); }
QFont valueFont() { return systemFont(12.0, QFont::DemiBold); }

}  // namespace

MenuPill::MenuPill(const QString& title, QStringList labels, std::optional<int> selection,
                   std::function<void(int)> onSelect, QWidget* parent)
    : PressableButton(1.0, parent), title_(title), labels_(std::move(labels)), onSelect_(std::move(onSelect)) {
    setSelection(selection);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAction([this] { openMenu(); });
}

void MenuPill::setSelection(std::optional<int> selection) {
    // With three labels, 0 to 2 are kept while -1 and 3 become no selection. `selectedLabel`
    // indexes the list unchecked and relies on this.
    if (selection && (*selection < 0 || *selection >= labels_.size())) selection.reset();
    selection_ = selection;
    // The natural width depends on the selected label, so the layout has to ask for the size
    // again.
    updateGeometry();
    update();
}

void MenuPill::setLabels(QStringList labels) {
    labels_ = std::move(labels);
    // Checks the old index against the new list: 4 is dropped if three labels remain, while a
    // valid index stays even if it now names another label.
    setSelection(selection_);
}

QString MenuPill::selectedLabel() const { return selection_ ? labels_[*selection_] : QString(); }

QSize MenuPill::sizeHint() const {
    const QFontMetricsF title(titleFont());
    const QFontMetricsF value(valueFont());
    // A title 30 wide and a value 50 wide give 22 + 36 + 50 + 6 + 8 = 122.
    const double width = kPaddingX * 2.0 + titleRun(title) + value.horizontalAdvance(selectedLabel()) + kSpacing +
                         kChevronSize;
    const double height = kPaddingY * 2.0 + std::max(title.height(), value.height());
    return {std::min(static_cast<int>(std::ceil(width)), maximumWidth()), static_cast<int>(std::ceil(height))};
}

// The title and the space after it; nothing for a pill without a title.
double MenuPill::titleRun(const QFontMetricsF& metrics) const {
    return title_.isEmpty() ? 0.0 : metrics.horizontalAdvance(title_) + kSpacing;
}

std::unique_ptr<QMenu> MenuPill::makeMenu() {
    return makeChoiceMenu(labels_, selection_, [this](int index) { choose(index); }, this);
}

void MenuPill::choose(int index) {
    // Stored before the callback, so a listener that asks for `selection()` gets the new index.
    // `setSelection` itself reports nothing, so changes made by the program do not reach the
    // listener.
    setSelection(index);
    if (onSelect_) onSelect_(index);
}

void MenuPill::openMenu() {
    const std::unique_ptr<QMenu> menu = makeMenu();
    // Blocks in its own event loop until the menu closes; only then is the menu deleted.
    menu->exec(mapToGlobal(QPoint(0, height() + 4)));
}

void MenuPill::hoverChanged(bool hovered, double now) { hover_.animateTo(hovered ? 1.0 : 0.0, Theme::quick, now); }

void MenuPill::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    const double hover = hover_.value(now);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    painter.fillPath(capsule(bounds), Theme::white(0.07 + 0.05 * hover));

    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF valueMetrics(valueFont());
    double x = kPaddingX;
    painter.setFont(titleFont());
    painter.setPen(Theme::text3);
    const double titleWidth = titleMetrics.horizontalAdvance(title_);
    painter.drawText(QRectF(x, 0.0, titleWidth + 1.0, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, title_);
    x += titleRun(titleMetrics);
    painter.setFont(valueFont());
    painter.setPen(Theme::text);
    // A label longer than the pill may grow (a long output name) ends in an ellipsis.
    const double room = bounds.width() - x - kSpacing - kChevronSize - kPaddingX;
    // In a pill 122 wide with that 30 wide title, the room is 122 - 47 - 6 - 8 - 11 = 50, just the
    // label's width; capped at 100 it is 28 and the label is shortened.
    const QString label = valueMetrics.elidedText(selectedLabel(), Qt::ElideRight, room);
    const double valueWidth = valueMetrics.horizontalAdvance(label);
    painter.drawText(QRectF(x, 0.0, valueWidth + 1.0, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    x += valueWidth + kSpacing;
    paintSymbol(painter, u"chevron.up.chevron.down", QPointF(x + kChevronSize / 2.0, bounds.center().y()), kChevronSize,
                Theme::text3, SymbolWeight::bold);
    continueAnimating(hover_.isAnimating(now));
}

}  // namespace corvatune
