#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <array>
#include <cstddef>
#include <span>

#include "ui/theme/Theme.h"
#include "ui/views/VisualizerLayout.h"

class QPainter;

namespace corvatune {

/// The visualiser's mirrored spectrum ribbon: the band levels, breathing gently over time, laid out
/// from the lowest band in the middle to the highest at both ends, and drawn as three additive
/// layers smoothed by different amounts (broad and faint at the back, detailed and bright in front).
/// Fixed-capacity values, no allocation per frame. Pure functions; any thread owning the painter.
class SpectrumRibbon {
public:
    static constexpr std::size_t kMaxBands = 44;
    static constexpr std::size_t kMaxPoints = 2 * kMaxBands - 1;

    /// One smoothed, mirrored row of levels.
    struct Values {
        std::array<double, kMaxPoints> v{};
        std::size_t count = 0;
        std::span<const double> view() const { return {v.data(), count}; }
    };

    /// The three rows the layers draw: after 1, 3 and 5 smoothing passes.
    struct Rows {
        Values onePass;
        Values threePasses;
        Values fivePasses;
    };

    /// The first `bandsUsed` bands (at most `kMaxBands`) breathed at `time`, mirrored and smoothed.
    static Rows rows(std::span<const float> bands, double time, int bandsUsed);

    /// The mirrored row before smoothing: kept bands reversed, then again without the first.
    static Values mirrored(std::span<const float> bands, double time, int bandsUsed);
    /// One pass of ¼·(left + 2·centre + right), each end standing in for its missing neighbour.
    static void smoothPass(Values& values);

    /// Closed outline of one layer: the top edge `amplitude`·u above the centre line, the bottom
    /// edge 0.82 as far below it. Empty for fewer than 3 values.
    static QPainterPath layerShape(const VisualizerLayout& layout, std::span<const double> u, double amplitude);
    /// Just the top edge of a layer (stroked on the front layer).
    static QPainterPath topEdge(const VisualizerLayout& layout, std::span<const double> u, double amplitude);

    /// A layer of the ribbon: how much of the full amplitude it reaches, and how opaque its fill is.
    struct Layer {
        double amplitudeShare;
        double fillOpacity;
    };
    static constexpr Layer kBack{0.55, 0.16};
    static constexpr Layer kMiddle{0.8, 0.26};
    static constexpr Layer kFront{1.0, 0.42};
    /// The front layer's top edge is stroked `kEdgeWidth` wide in `edgeColor()`.
    static constexpr double kEdgeWidth = 1.2;
    static QColor edgeColor();

    /// The layer's top (`offsetPerLevel` < 0) or bottom edge points, left to right, into `points`.
    static std::span<const QPointF> edgePoints(std::array<QPointF, kMaxPoints>& points, const VisualizerLayout& layout,
                                               std::span<const double> u, double offsetPerLevel);
    static double amplitude(const VisualizerLayout& layout, const Layer& layer);
    /// The fill's colour at `x`: the first accent colour at both ends of the ribbon, the second in
    /// the middle, at the layer's opacity.
    static QColor fillColorAt(const VisualizerLayout& layout, const Layer& layer, const Theme::Accent& accent, double x);

    /// The whole ribbon: the three layers' fills, added to what lies under them (the painter's
    /// composition mode is set here), then the front layer's stroked top edge.
    static void paint(QPainter& painter, const VisualizerLayout& layout, const Rows& rows, const Theme::Accent& accent);
};

}  // namespace corvatune
