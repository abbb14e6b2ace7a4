#pragma once

#include <QRectF>
#include <QString>
#include <span>
#include <vector>

#include "sensing/CoreRoles.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"

class QFont;
class QPainter;

namespace corvatune {

/// The map of CPU cores under the system panel. On a machine with efficiency cores it splits in
/// two captioned groups: "E-cores" at the left, whose bars all light with the 808 bass they play,
/// and "P-cores", the melody keys, each lit by its own flash and named by its note, low to high
/// like a keyboard. Otherwise it is one row of bars, one per core.
///
/// `layout` decides the geometry and captions from the width alone; `paint` draws it. Pure
/// functions; any thread owning the painter (captions are measured with the system font).
struct CoreMap {
    struct Inputs {
        std::span<const double> loads;    ///< one per core
        std::span<const double> flashes;  ///< one per core
        std::span<const QString> names;   ///< note name per core, may be short
        const CoreRoles* roles = nullptr;
        double bassFlash = 0;
        Theme::Accent accent;
    };

    static constexpr double kGroupSpacing = 14;
    static constexpr double kCaptionHeight = 14;
    static constexpr double kCaptionToBars = 6;
    static constexpr double kCaptionSpacing = 4;

    /// One captioned group of bars, left to right.
    struct Group {
        QString title;  ///< the long title when its caption fits the width, else the short one
        QString role;
        double x = 0;  ///< relative to the map's left edge
        double width = 0;
        std::vector<int> cores;
    };

    struct Layout {
        double gap = 5;
        double barWidth = 0;       ///< 0 for the single ungrouped row
        std::vector<Group> groups; ///< empty for the single ungrouped row
    };

    /// The values at `indices`, in index order; an index beyond `values` yields 0.
    static std::vector<double> pick(std::span<const int> indices, std::span<const double> values);

    /// 5 points between bars for up to 16 cores, 3 for more.
    static double gapFor(std::size_t coreCount);
    static Layout layout(double width, const CoreRoles& roles, std::size_t coreCount);

    /// Width of a caption: `a` (10 semibold) then, 4 apart, `b` (10 medium).
    static double captionWidth(const QString& a, const QString& b);
    static QFont captionTitleFont();
    static QFont captionRoleFont();

    /// The bars' shapes (what moves with every frame), in drawing order.
    static void forEachShape(const QRectF& rect, const Inputs& inputs, const FillShapeSink& shape);
    /// Draws the map; without `withShapes` only its captions and names (the bars are drawn elsewhere).
    static void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs, bool withShapes = true);
};

}  // namespace corvatune
