/*
 * Arranges the cores as two captioned groups when there are bass cores, or else as one plain row,
 * and leaves the bars themselves to `CoreBars`. `layout` makes the split, and one shared walk over
 * it hands each group's bars and rectangle to a callback. Both `forEachShape` and `paint` use that
 * walk, so shapes drawn separately line up with the captions and labels painted here.
 */
#include "ui/views/CoreMap.h"

#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>

#include "ui/theme/Typography.h"
#include "ui/views/CoreBars.h"
#include "ui/views/PreparedText.h"

namespace corvatune {
namespace {

constexpr std::size_t kCoresForWideGap = 16;

QColor atOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// The long title is used only if it fits beside the role; the short one is taken without measuring
// it.
CoreMap::Group makeGroup(const QString& title, const QString& shortTitle, const QString& role, double x, double width,
                         std::vector<int> cores) {
    const bool longFits = CoreMap::captionWidth(title, role) <= width;
    return {longFits ? title : shortTitle, role, x, width, std::move(cores)};
}

// The title is measured in the font it is drawn in, and the role starts one spacing after it.
// `captionWidth` adds up the same parts, so a change to this arrangement must be made there too.
void paintCaption(QPainter& painter, const QRectF& row, const CoreMap::Group& group) {
    const QFont titleFont = CoreMap::captionTitleFont();
    const double titleWidth = PreparedText::size(group.title, titleFont).width();
    PreparedText::draw(painter, row, Qt::AlignLeft, group.title, titleFont, Theme::text2);
    const double roleX = row.left() + titleWidth + CoreMap::kCaptionSpacing;
    PreparedText::draw(painter, QRectF(roleX, row.top(), 0, row.height()), Qt::AlignLeft, group.role,
                       CoreMap::captionRoleFont(), Theme::text3);
}

// Hands `use` the bars of one group and the rectangle they fill: picked loads; the bass group all
// flash together and carry no names.
void withGroupBars(const QRectF& rect, const CoreMap::Group& group, const CoreMap::Inputs& in, bool bass, double gap,
                   const std::function<void(const CoreBars&, const QRectF&)>& use) {
    const std::vector<double> loads = CoreMap::pick(group.cores, in.loads);
    std::vector<double> flashes = bass ? std::vector<double>(group.cores.size(), in.bassFlash)
                                       : CoreMap::pick(group.cores, in.flashes);
    QVarLengthArray<QString, 32> names;
    if (!bass) {
        for (int core : group.cores) {
            const auto index = static_cast<std::size_t>(core);
            // A core without a name gets an empty one rather than being skipped, which keeps later
            // names under their own bars. A negative core turns into a huge index and also ends up
            // empty.
            names.append(index < in.names.size() ? in.names[index] : QString());
        }
    }
    // The bars only refer to the local lists above, so they are valid just until `use` returns and
    // must not be kept.
    CoreBars bars;
    bars.loads = loads;
    bars.flashes = flashes;
    bars.names = std::span<const QString>(names.data(), static_cast<std::size_t>(names.size()));
    bars.colors = bass ? std::array<QColor, 2>{Theme::bass, atOpacity(Theme::bass, 0.55)}
                       : std::array<QColor, 2>{in.accent.a, in.accent.b};
    bars.gap = gap;
    // The group's `x` counts from the left edge of `rect`, and the caption's height and spacing
    // come off the top.
    const double barsTop = rect.top() + CoreMap::kCaptionHeight + CoreMap::kCaptionToBars;
    use(bars, QRectF(rect.left() + group.x, barsTop, group.width, rect.bottom() - barsTop));
}

// Every group's bars (one ungrouped row where the machine has one kind of core).
void withEveryGroup(const QRectF& rect, const CoreMap::Inputs& inputs,
                    const std::function<void(const CoreBars&, const QRectF&, const CoreMap::Group*)>& use) {
    if (inputs.roles == nullptr) return;
    const CoreMap::Layout geometry = CoreMap::layout(rect.width(), *inputs.roles, inputs.loads.size());
    // Without groups the inputs are used as they stand, in core order, and the bars take the whole
    // rectangle. The null group tells the callback that there is no caption to draw or leave room
    // for.
    if (geometry.groups.empty()) {
        const CoreBars bars{inputs.loads, inputs.flashes, inputs.names, {inputs.accent.a, inputs.accent.b},
                            geometry.gap};
        return use(bars, rect, nullptr);
    }
    // `layout` gives either no groups or exactly two, the bass group first, which is why index 0
    // selects the bass look.
    for (std::size_t g = 0; g < 2; ++g) {
        const CoreMap::Group& group = geometry.groups[g];
        withGroupBars(rect, group, inputs, g == 0, geometry.gap,
                      [&](const CoreBars& bars, const QRectF& barsRect) { use(bars, barsRect, &group); });
    }
}

}  // namespace

// Keeps one result per index, so loads and flashes stay aligned with the group's cores. With six
// values, the indices 4 and 9 give the fifth value and 0.
std::vector<double> CoreMap::pick(std::span<const int> indices, std::span<const double> values) {
    std::vector<double> picked;
    picked.reserve(indices.size());
    for (int index : indices) {
        const auto i = static_cast<std::size_t>(index);
        picked.push_back(index >= 0 && i < values.size() ? values[i] : 0.0);
    }
    return picked;
}

// Up to 16 cores the gap is 5, from 17 on it is 3, leaving more of the width to the bars.
double CoreMap::gapFor(std::size_t coreCount) { return coreCount <= kCoresForWideGap ? 5 : 3; }

QFont CoreMap::captionTitleFont() { return systemFont(10, QFont::DemiBold); }
QFont CoreMap::captionRoleFont() { return systemFont(10, QFont::Medium); }

double CoreMap::captionWidth(const QString& a, const QString& b) {
    return PreparedText::size(a, captionTitleFont()).width() + kCaptionSpacing +
           PreparedText::size(b, captionRoleFont()).width();
}

CoreMap::Layout CoreMap::layout(double width, const CoreRoles& roles, std::size_t coreCount) {
    Layout layout;
    layout.gap = gapFor(coreCount);
    // The gap is already set here, since the ungrouped row needs it too.
    if (roles.bassCores.empty() || coreCount == 0) return layout;
    const double g = layout.gap;
    const auto t = static_cast<double>(coreCount);
    const auto e = static_cast<double>(roles.bassCores.size());
    // Two groups have two gaps fewer than bars. With 8 cores, 2 of them bass, a gap of 5 and 390
    // points left after the group spacing, a bar is (390 - 30) / 8 = 45 wide. The bass group then
    // takes 2 * 45 + 5 = 95 and the other 295, which is just 6 bars and 5 gaps. The floor of 1
    // keeps the bar width positive in a narrow map.
    layout.barWidth = std::max((width - kGroupSpacing - g * (t - 2)) / t, 1.0);
    const double widthE = layout.barWidth * e + g * (e - 1);
    const double widthP = width - kGroupSpacing - widthE;
    layout.groups.push_back(makeGroup("E-cores", "E", "808", 0, widthE, roles.bassCores));
    layout.groups.push_back(makeGroup("P-cores", "P", "melody", widthE + kGroupSpacing, widthP, roles.melodyCores));
    return layout;
}

void CoreMap::forEachShape(const QRectF& rect, const Inputs& inputs, const FillShapeSink& shape) {
    withEveryGroup(rect, inputs, [&](const CoreBars& bars, const QRectF& barsRect, const Group*) {
        bars.forEachShape(barsRect, shape);
    });
}

// Without `withShapes` only the captions and labels are painted, for a caller that draws the bars
// from `forEachShape` itself.
void CoreMap::paint(QPainter& painter, const QRectF& rect, const Inputs& inputs, bool withShapes) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    withEveryGroup(rect, inputs, [&](const CoreBars& bars, const QRectF& barsRect, const Group* group) {
        if (group != nullptr) {
            // The caption row starts at the top of the whole map, because `barsRect` begins below
            // it.
            paintCaption(painter, QRectF(rect.left() + group->x, rect.top(), group->width, kCaptionHeight), *group);
        }
        if (withShapes) bars.forEachShape(barsRect, [&](const FillShape& shape) { shape.paint(painter); });
        bars.paintLabels(painter, barsRect);
    });
    painter.restore();
}

}  // namespace corvatune
