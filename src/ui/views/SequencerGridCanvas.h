#pragma once

#include <QWidget>
#include <set>
#include <span>
#include <vector>

#include "music/Instrument.h"
#include "music/LiveSnapshot.h"
#include "ui/views/SequencerGridPainter.h"

namespace corvatune {

/// The sequencer's step grid as a widget. It reaches `SequencerGridPainter::kOverhang` beyond
/// the grid on every side so the glows and the playhead are not cut off; place it with
/// `setGridGeometry`. It repaints only when something it shows has changed. Clicks pass through.
/// A GPU layer under it may draw the grid instead (`setDrawnElsewhere`, from `shown()`): the
/// canvas then neither paints nor repaints. Main thread only.
class SequencerGridCanvas : public QWidget {
    Q_OBJECT
public:
    SequencerGridCanvas(double rowHeight, double rowGap, QWidget* parent = nullptr);

    /// The grid's own rectangle in the parent's coordinates.
    void setGridGeometry(const QRect& grid);
    QRect gridGeometry() const;

    void setLanes(std::span<const Instrument> lanes);
    void setGrid(const LiveSnapshot::Grid& grid, std::int64_t step);
    void setPlaying(bool playing);
    void setMuted(const std::set<Instrument>& muted);
    void setDrawnElsewhere(bool elsewhere);

    /// What the grid shows now, as a value (for a renderer that draws it later).
    struct Shown {
        std::vector<Instrument> lanes;
        LiveSnapshot::Grid grid{};
        std::int64_t step = 0;
        bool playing = false;
        std::set<Instrument> muted;
        double rowHeight = 24.0;
        double rowGap = 5.0;
        /// The frame to draw; it points into this value.
        SequencerGridFrame frame() const { return {lanes, &grid, step, playing, &muted, rowHeight, rowGap}; }
    };
    Shown shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SequencerGridFrame frame() const;
    bool laneRowsEqual(const LiveSnapshot::Grid& grid) const;

    double rowHeight_;
    double rowGap_;
    std::span<const Instrument> lanes_;
    LiveSnapshot::Grid grid_{};
    std::int64_t step_ = 0;
    bool playing_ = false;
    std::set<Instrument> muted_;
    bool drawnElsewhere_ = false;
    SequencerGridPainter painter_;
};

}  // namespace corvatune
