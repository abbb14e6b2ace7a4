/*
 * Lays out a row of titled segments and lets a click choose one, with a highlight that slides to
 * the new choice. Segment rectangles are computed once in the constructor and then serve hit
 * testing, painting and the size hint. A press is remembered until release, and only a release on
 * the same segment selects it and calls the callback. One press style serves the whole row, with
 * feedbackSegment_ telling painting where to apply it.
 */
#include "ui/controls/SegmentedPill.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/theme/FrameClock.h"
#include "ui/theme/Pointer.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/Theme.h"
#include "ui/theme/Typography.h"

namespace corvatune {
namespace {

constexpr double kRowPadding = 2.0;
constexpr double kSpacing = 2.0;
constexpr double kSegmentPaddingX = 12.0;
constexpr double kSegmentPaddingY = 5.0;

// Used for both measuring and painting, so the titles fit the widths computed for them.
QFont titleFont() { return systemFont(11.0, QFont::DemiBold); }

}  // namespace

SegmentedPill::SegmentedPill(QStringList titles, std::optional<int> selection, std::function<void(int)> onSelect,
                             QWidget* parent)
    : QWidget(parent), titles_(std::move(titles)), onSelect_(std::move(onSelect)) {
    pointer(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must come before setSelection, which checks the index against the segments and reads the
    // target rectangle from them.
    layoutSegments();
    setSelection(selection);
}

void SegmentedPill::layoutSegments() {
    const QFontMetricsF metrics(titleFont());
    segments_.clear();
    double x = kRowPadding;
    const double height = std::ceil(metrics.height()) + 2.0 * kSegmentPaddingY;
    // For titles 30 and 40 wide, the first segment starts at 2 and is 54 wide, and the second
    // starts at 58 and is 64 wide. It ends at 122, which makes the size hint 124 wide.
    for (const QString& title : titles_) {
        const double width = std::ceil(metrics.horizontalAdvance(title)) + 2.0 * kSegmentPaddingX;
        segments_.append(QRectF(x, kRowPadding, width, height));
        x += width + kSpacing;
    }
}

QSize SegmentedPill::sizeHint() const {
    if (segments_.isEmpty()) return {static_cast<int>(2 * kRowPadding), static_cast<int>(2 * kRowPadding)};
    return {static_cast<int>(std::ceil(segments_.back().right() + kRowPadding)),
            static_cast<int>(std::ceil(segments_.back().bottom() + kRowPadding))};
}

QRectF SegmentedPill::segmentRect(int index) const {
    return index >= 0 && index < segments_.size() ? segments_[index] : QRectF();
}

void SegmentedPill::setSelection(std::optional<int> selection) {
    // An index outside the row counts as no selection, so painting can index segments_ with
    // selection_ unchecked.
    if (selection && (*selection < 0 || *selection >= segments_.size())) selection.reset();
    const std::optional<int> previous = selection_;
    selection_ = selection;
    if (!selection_) {
        update();
        return;
    }
    const QRectF target = segments_[*selection_];
    if (previous && previous != selection_) {
        const double now = FrameClock::now();
        // Position and width are animated separately because segments differ in width.
        highlightX_.animateTo(target.x(), Theme::spring, now);
        highlightWidth_.animateTo(target.width(), Theme::spring, now);
    } else {
        // Appearing from nowhere: no old place to slide from.
        highlightX_.set(target.x());
        highlightWidth_.set(target.width());
    }
    update();
}

std::optional<int> SegmentedPill::segmentAt(QPointF position) const {
    for (int i = 0; i < segments_.size(); ++i) {
        // Tests the capsule shape, not the rectangle, so the rounded-off corners and the gaps
        // between segments hit nothing.
        if (capsule(segments_[i]).contains(position)) return i;
    }
    return std::nullopt;
}

void SegmentedPill::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressedSegment_ = segmentAt(event->position());
    if (pressedSegment_) {
        // Kept after the release, unlike pressedSegment_, so the spring back is still drawn on the
        // segment that was pressed.
        feedbackSegment_ = pressedSegment_;
        press_.setPressed(true, FrameClock::now());
    }
    update();
}

void SegmentedPill::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedSegment_) return;
    const bool inside = segmentAt(event->position()) == pressedSegment_;
    // Only a change starts an animation: sliding off the segment releases it, and returning
    // presses it again.
    if (inside != press_.isPressed()) {
        press_.setPressed(inside, FrameClock::now());
        update();
    }
}

void SegmentedPill::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedSegment_) return;
    const int pressed = *pressedSegment_;
    pressedSegment_.reset();
    press_.setPressed(false, FrameClock::now());
    update();
    // The feedback has already been released by now, so letting go elsewhere simply cancels the
    // click.
    if (segmentAt(event->position()) != pressed) return;
    // The selection changes before the callback runs, so if the callback sets another selection,
    // that one stays. Clicking the segment already selected calls the callback too.
    setSelection(pressed);
    if (onSelect_) onSelect_(pressed);
}

void SegmentedPill::paintEvent(QPaintEvent* /*event*/) {
    const double now = FrameClock::now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(QRectF(QPointF(0, 0), QSizeF(sizeHint()))), Theme::white(0.06));
    if (selection_) {
        const QRectF& selected = segments_[*selection_];
        const QRectF highlight(highlightX_.value(now), selected.y(), highlightWidth_.value(now), selected.height());
        // The highlight is part of the selected segment: a press on it scales both.
        painter.save();
        // Scales about the segment's centre, not that of the sliding highlight, so the highlight
        // and the title shrink towards the same point.
        if (feedbackSegment_ == selection_) press_.apply(painter, selected, now);
        painter.fillPath(capsule(highlight), Theme::white(0.16));
        painter.restore();
    }
    painter.setFont(titleFont());
    for (int i = 0; i < segments_.size(); ++i) {
        painter.save();
        if (feedbackSegment_ == i) press_.apply(painter, segments_[i], now);
        painter.setPen(selection_ == i ? Theme::text : Theme::text2);
        painter.drawText(segments_[i], Qt::AlignCenter | Qt::TextSingleLine, titles_[i]);
        painter.restore();
    }
    // Each paint asks for the next frame while one of the three animations is moving; once all
    // have settled, the requests stop.
    if (highlightX_.isAnimating(now) || highlightWidth_.isAnimating(now) || press_.isAnimating(now)) {
        FrameClock::of(this).requestFrame(this);
    }
}

}  // namespace corvatune
