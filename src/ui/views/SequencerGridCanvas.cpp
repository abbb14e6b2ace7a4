/*
 * Holds the state of the step grid and asks for a repaint only when a change would show. The state
 * setters compare, store and then call update, and paintEvent hands the stored values to the
 * painter through frame. While drawnElsewhere_ is set they still store, so shown and a later
 * return to painting here have current values.
 */
#include "ui/views/SequencerGridCanvas.h"

#include <QPainter>
#include <cmath>

#include "ui/views/SequencerLanes.h"

namespace corvatune {
namespace {

// Rounded up because widget rectangles are in whole pixels and must not fall short of the
// overhang.
const int kMargin = static_cast<int>(std::ceil(SequencerGridPainter::kOverhang));

}  // namespace

SequencerGridCanvas::SequencerGridCanvas(double rowHeight, double rowGap, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), rowGap_(rowGap), lanes_(visibleLanes(false)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SequencerGridCanvas::setGridGeometry(const QRect& grid) {
    setGeometry(grid.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

QRect SequencerGridCanvas::gridGeometry() const { return geometry().adjusted(kMargin, kMargin, -kMargin, -kMargin); }

void SequencerGridCanvas::setLanes(std::span<const Instrument> lanes) {
    // Compares address and length, not contents. lanes_ does not own the array, so the caller must
    // keep it alive and unchanged.
    if (lanes.data() == lanes_.data() && lanes.size() == lanes_.size()) return;
    lanes_ = lanes;
    if (!drawnElsewhere_) update();
}

bool SequencerGridCanvas::laneRowsEqual(const LiveSnapshot::Grid& grid) const {
    for (const Instrument lane : lanes_) {
        const auto row = static_cast<std::size_t>(rawValue(lane));
        if (row < grid.size() && grid[row] != grid_[row]) return false;
    }
    return true;
}

void SequencerGridCanvas::setGrid(const LiveSnapshot::Grid& grid, std::int64_t step) {
    // Rows of hidden lanes are kept too, so showing a lane later draws its hits at once.
    const bool visibleChange = !laneRowsEqual(grid) || (playing_ && step != step_);
    grid_ = grid;
    step_ = step;
    if (visibleChange && !drawnElsewhere_) update();
}

void SequencerGridCanvas::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    if (!drawnElsewhere_) update();
}

void SequencerGridCanvas::setMuted(const std::set<Instrument>& muted) {
    if (muted == muted_) return;
    muted_ = muted;
    if (!drawnElsewhere_) update();
}

void SequencerGridCanvas::setDrawnElsewhere(bool elsewhere) {
    if (elsewhere == drawnElsewhere_) return;
    drawnElsewhere_ = elsewhere;
    // Needed both ways: switching on must remove the grid already painted, switching off must
    // bring it back.
    update();
}

SequencerGridCanvas::Shown SequencerGridCanvas::shown() const {
    // Copies the lanes and the mutes, whereas frame only points into this widget and goes stale
    // with it.
    return {std::vector<Instrument>(lanes_.begin(), lanes_.end()), grid_, step_, playing_, muted_, rowHeight_, rowGap_};
}

SequencerGridFrame SequencerGridCanvas::frame() const {
    return {lanes_, &grid_, step_, playing_, &muted_, rowHeight_, rowGap_};
}

void SequencerGridCanvas::paintEvent(QPaintEvent* /*event*/) {
    if (drawnElsewhere_) return;
    QPainter painter(this);
    // Moves the origin from the widget's corner to the grid's, leaving the margin for glows and
    // playhead.
    painter.translate(kMargin, kMargin);
    painter_.paint(painter, QSizeF(gridGeometry().size()), frame());
}

}  // namespace corvatune
