#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>

#include "music/Instrument.h"
#include "music/LiveSnapshot.h"
#include "ui/theme/FillShape.h"

class QPainter;

namespace corvatune {

/// What one frame of the step grid shows.
struct SequencerGridFrame {
    std::span<const Instrument> lanes;    ///< top to bottom
    const LiveSnapshot::Grid* grid = nullptr;  ///< velocities per instrument row and step
    std::int64_t step = 0;                ///< the sixteenth being played
    bool isPlaying = false;               ///< the playhead shows only while playing
    const std::set<Instrument>* muted = nullptr;  ///< muted lanes keep their cells but show no hits
    double rowHeight = 24.0;
    double rowGap = 5.0;
};

/// Draws the sequencer's step grid: dim cells (brighter on the beats), the hits of the bar in the
/// lane colours over a soft glow, and the playhead column with an outline on the current step.
/// The output depends only on the frame and the size; the painter keeps the parts that do not
/// change per frame (the dim cells, one glow image per lane colour) rendered once per size.
///
/// The glow and the playhead reach `kOverhang` beyond the grid's rectangle; the caller leaves
/// room for that. Threads: whichever thread owns the painter object (the main thread in the view).
class SequencerGridPainter {
public:
    static constexpr double kOverhang = 10.0;
    static constexpr double kCellRadius = 6.0;
    static constexpr double kGlowBlur = 6.0;
    static constexpr double kPlayheadOutlineWidth = 1.0;

    // The grid's geometry, the one description every renderer draws (the grid's top left at 0, 0).
    /// The playhead's column, drawn first (nothing while the playhead does not show).
    static std::optional<FillShape> playheadColumn(QSizeF size, const SequencerGridFrame& frame);
    /// The dim cells, drawn over the column.
    static void forEachCell(QSizeF size, const SequencerGridFrame& frame, const FillShapeSink& cell);
    /// Lane by lane, top to bottom: each hit (its glow, then its body), then the playhead's outline
    /// of the cell at the current step.
    struct LaneVisitor {
        std::function<void(const QRectF& cell, Instrument instrument, float velocity)> hit;
        std::function<void(const QRectF& cell)> outline;
    };
    static void forEachLane(QSizeF size, const SequencerGridFrame& frame, const LaneVisitor& visit);
    /// A hit's body, and its glow's colour: the glow is the cell's shape in this colour blurred by
    /// a Gaussian of standard deviation kGlowBlur / 2.
    static FillShape hitBody(const QRectF& cell, Instrument instrument, float velocity);
    static QColor glowColor(Instrument instrument, float velocity);
    static QColor outlineColor();

    /// Paints with the grid's top-left corner at the painter's origin.
    void paint(QPainter& painter, QSizeF size, const SequencerGridFrame& frame);

private:
    struct Glow {
        QImage image;
        QPointF origin;
    };

    void prepareCells(QSizeF size, const SequencerGridFrame& frame, double devicePixelRatio);
    void prepareGlows(QSizeF cell);
    void paintHit(QPainter& painter, const QRectF& cell, Instrument instrument, float velocity) const;

    QImage cells_;
    QSizeF cellsSize_;
    int cellsLanes_ = -1;
    double cellsRowHeight_ = 0.0;
    double cellsRowGap_ = 0.0;
    double cellsRatio_ = 0.0;

    std::array<Glow, LiveSnapshot::kGridRows> glows_;
    QSizeF glowCell_;
};

}  // namespace corvatune
