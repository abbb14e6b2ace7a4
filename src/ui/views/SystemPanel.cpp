/*
 * Paints a card with a title, a CPU tile, a memory tile and a map of the cores, all from one
 * stored set of inputs. Each new frame is compared with the stored inputs, the parts that differ
 * are marked for repainting, and the frame then replaces them; the paint event draws from that
 * stored copy. Painting, dirty regions, tooltips and the shape lists share one layout function, so
 * their rectangles agree. When the moving shapes are drawn elsewhere, the card paints the
 * remaining parts and the forEach functions hand out the shapes. Voice names switch the panel to
 * its fleet wording and turn on tooltips.
 */
#include "ui/views/SystemPanel.h"

#include <QHelpEvent>
#include <QToolTip>

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "ui/controls/SectionLabel.h"
#include "ui/controls/ThinBar.h"
#include "ui/theme/Typography.h"
#include "ui/views/CardTint.h"
#include "ui/views/CoreBars.h"
#include "ui/views/CoreMap.h"
#include "ui/views/PreparedText.h"
#include "ui/views/Sparkline.h"

namespace corvatune {
namespace {

constexpr double kCornerRadius = 22;
constexpr double kPadding = 16;
constexpr double kSpacing = 14;
constexpr double kTileSpacing = 10;
constexpr double kHeaderToMap = 8;
constexpr double kMemoryBarHeight = 6;

QFont titleFont() { return systemFont(15, QFont::DemiBold); }
QFont legendFont() { return systemFont(10, QFont::Medium); }

double lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// The memory tile's picture: a thin bar resting on the bottom of the picture's frame.
void forEachMemoryBarShape(const QRectF& frame, double value, const Theme::Accent& accent, const FillShapeSink& shape) {
    const QRectF track(frame.left(), frame.bottom() - kMemoryBarHeight, frame.width(), kMemoryBarHeight);
    // Written as a negation so that a NaN width is turned away too.
    if (!(track.width() > 0)) return;
    shape(FillShape::capsule(track, whiteAt(0.08)));
    const double fill = ThinBar::fillWidth(value, track.width(), kMemoryBarHeight);
    if (fill > 0) {
        // The gradient spans the filled part and not the whole track, so both accent colours show
        // however short the bar is.
        shape(FillShape::gradient(QRectF(track.topLeft(), QSizeF(fill, kMemoryBarHeight)), kMemoryBarHeight / 2,
                                  FillShape::Axis::horizontal, track.left(), track.left() + fill, accent.b, accent.a));
    }
}

void paintMemoryBar(QPainter& painter, const QRectF& frame, double value, const Theme::Accent& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    forEachMemoryBarShape(frame, value, accent, [&](const FillShape& shape) { shape.paint(painter); });
    painter.restore();
}

// The result points at inputs.roles, so it must not outlive the inputs it was made from.
CoreMap::Inputs coreMapInputs(const SystemPanel::Inputs& inputs) {
    const LiveSnapshot& snap = inputs.snap;
    return {snap.metrics.cores, snap.coreFlash, inputs.noteNames, &inputs.roles, snap.flash[1], inputs.accent};
}

void paintCoresHeader(QPainter& painter, const QRectF& row, const QString& legendText, bool fleet) {
    PreparedText::draw(painter, row, Qt::AlignLeft, fleet ? QStringLiteral("Machines") : QStringLiteral("Cores"),
                       SectionLabel::font(), Theme::text3);
    PreparedText::draw(painter, row, Qt::AlignRight, legendText, legendFont(), Theme::text3);
}

}  // namespace

SystemPanel::SystemPanel(QWidget* parent, const CoreRoles& detected)
    : GlassCard(kCornerRadius, Theme::accent(0).a, parent), detected_(detected) {
    inputs_.accent = Theme::accent(0);
    // No snapshot has arrived yet, so the roles are for 0 cores; setFrame replaces them once the
    // core count differs.
    inputs_.roles = rolesFor(0, detected_);
    setMinimumWidth(static_cast<int>(kWidth));
}

// The detected roles are used only when they cover exactly this number of cores. For any other
// count, every core is treated as a performance core.
CoreRoles SystemPanel::rolesFor(std::size_t coreCount, const CoreRoles& detected) {
    if (coreCount == detected.keyOfCore.size()) return detected;
    return CoreRoles(CoreTopology::allPerformance(static_cast<int>(coreCount)));
}

// A fleet takes precedence over the roles. Twelve entries read "12 voices" for a fleet, "12 cores"
// without bass cores, and "8P + 4E cores" with 8 melody and 4 bass cores.
QString SystemPanel::cpuCaption(const CoreRoles& roles, std::size_t coreCount, bool fleet) {
    if (fleet) return QStringLiteral("%1 voices").arg(coreCount);
    if (roles.bassCores.empty()) return QStringLiteral("%1 cores").arg(coreCount);
    return QStringLiteral("%1P + %2E cores").arg(roles.melodyCores.size()).arg(roles.bassCores.size());
}

QString SystemPanel::legend(const CoreRoles& roles) {
    return roles.bassCores.empty() ? QStringLiteral("each plays a key") : QStringLiteral("low to high, like a keyboard");
}

QString SystemPanel::memoryCaption(const SystemMetrics& metrics) {
    // The total is rounded to a whole number: 7.96 used of 15.6 reads "8.0 of 16 GB".
    return QString::asprintf("%.1f of %.0f GB", metrics.ramUsedGB, metrics.ramTotalGB);
}

MetricTile SystemPanel::cpuTile(const Inputs& inputs) {
    return {QStringLiteral("CPU"), inputs.snap.metrics.cpu, inputs.accent.a,
            cpuCaption(inputs.roles, inputs.snap.metrics.cores.size(), !inputs.voiceNames.empty())};
}

MetricTile SystemPanel::memoryTile(const Inputs& inputs) {
    return {QStringLiteral("Memory"), inputs.snap.metrics.ramUsed, inputs.accent.b, memoryCaption(inputs.snap.metrics)};
}

// Stacks the rows from the top and leaves the remaining height to the core map. At a width of 300
// the inner width is 300 − 32 = 268 and each tile is (268 − 10) / 2 = 129 wide. The lower limits
// of 0 keep a very small card from getting negative sizes.
SystemPanel::Layout SystemPanel::layout(QSizeF size) {
    Layout layout;
    const double left = kPadding;
    const double width = std::max(size.width() - 2 * kPadding, 0.0);
    double y = kPadding;
    layout.title = {left, y, width, lineHeight(titleFont())};
    y = layout.title.bottom() + kSpacing;
    const double tileWidth = std::max((width - kTileSpacing) / 2, 0.0);
    layout.cpuTile = {left, y, tileWidth, MetricTile::height()};
    layout.memoryTile = {left + tileWidth + kTileSpacing, y, tileWidth, MetricTile::height()};
    y = layout.cpuTile.bottom() + kSpacing;
    // The label and the legend share this row, so the taller font decides its height.
    const double headerHeight = std::max(lineHeight(SectionLabel::font()), lineHeight(legendFont()));
    layout.coresHeader = {left, y, width, headerHeight};
    y = layout.coresHeader.bottom() + kHeaderToMap;
    layout.coreMap = {left, y, width, std::max(size.height() - kPadding - y, 0.0)};
    return layout;
}

void SystemPanel::paintContent(QPainter& painter, QSizeF size, const Inputs& inputs) {
    const Layout at = layout(size);
    const LiveSnapshot& snap = inputs.snap;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    PreparedText::draw(painter, at.title, Qt::AlignLeft, QStringLiteral("System"), titleFont(), Theme::text);

    const bool still = inputs.movingShapesElsewhere;  // only the texts and borders are painted here
    MetricTile cpu = cpuTile(inputs);
    MetricTile memory = memoryTile(inputs);
    cpu.shapesElsewhere = memory.shapesElsewhere = still;
    // A default Visual stands for no picture, which leaves the sparkline to whoever draws the
    // moving shapes.
    cpu.paint(painter, at.cpuTile, still ? MetricTile::Visual() : [&](QPainter& p, const QRectF& frame) {
        Sparkline::paint(p, frame, snap.cpuHistory, inputs.accent.a);
    });
    memory.paint(painter, at.memoryTile, still ? MetricTile::Visual() : [&](QPainter& p, const QRectF& frame) {
        paintMemoryBar(p, frame, snap.metrics.ramUsed, inputs.accent);
    });

    paintCoresHeader(painter, at.coresHeader, legend(inputs.roles), !inputs.voiceNames.empty());
    CoreMap::paint(painter, at.coreMap, coreMapInputs(inputs), !still);
    painter.restore();
}

// Hands out each tile's fill before its dot, so drawing in the order of the calls puts the dot on
// top. A tile whose rectangle does not fit is skipped.
void SystemPanel::forEachTileShape(QSizeF size, const Inputs& inputs, const FillShapeSink& shape) {
    const Layout at = layout(size);
    for (const auto& [rect, tile] :
         {std::pair{at.cpuTile, cpuTile(inputs)}, std::pair{at.memoryTile, memoryTile(inputs)}}) {
        if (!MetricTile::fits(rect)) continue;
        shape(MetricTile::fill(rect));
        shape(tile.dot(rect));
    }
}

// An empty result means the tile has no room for a picture; forEachShapeOverSparkline checks for
// that before placing the dot.
QRectF SystemPanel::sparklineRect(QSizeF size) {
    const QRectF tile = layout(size).cpuTile;
    return MetricTile::fits(tile) ? MetricTile::visualRect(tile) : QRectF();
}

void SystemPanel::forEachShapeOverSparkline(QSizeF size, const Inputs& inputs, const FillShapeSink& shape) {
    const Layout at = layout(size);
    const LiveSnapshot& snap = inputs.snap;
    const QRectF sparkline = sparklineRect(size);
    // Sparkline::paint draws no line for fewer than two values, so the dot is held back as well.
    if (!sparkline.isEmpty() && snap.cpuHistory.size() >= 2) shape(Sparkline::dot(sparkline, snap.cpuHistory));
    if (MetricTile::fits(at.memoryTile)) {
        forEachMemoryBarShape(MetricTile::visualRect(at.memoryTile), snap.metrics.ramUsed, inputs.accent, shape);
    }
    CoreMap::forEachShape(at.coreMap, coreMapInputs(inputs), shape);
}

void SystemPanel::setFrame(const LiveSnapshot& snap, const std::vector<std::string>& noteNames,
                           const Theme::Accent& accent) {
    // Starting from a copy carries over what a frame does not supply, such as the voice names and
    // whether the moving shapes are drawn elsewhere.
    Inputs next = inputs_;
    bool everythingMoves = false;  // new roles or notes relabel every part
    if (snap.metrics.cores.size() != next.roles.keyOfCore.size()) {
        next.roles = rolesFor(snap.metrics.cores.size(), detected_);
        everythingMoves = true;
    }
    // The names are compared in the form they arrive in, so converting them to QString is needed
    // only after a change.
    if (noteNames != noteNameSource_) {
        noteNameSource_ = noteNames;
        next.noteNames.clear();
        for (const std::string& name : noteNames) next.noteNames.push_back(QString::fromStdString(name));
        everythingMoves = true;
    }
    next.snap = snap;
    next.accent = accent;
    if (everythingMoves) {
        update();
    } else if (next.movingShapesElsewhere) {
        updateDirtyTexts(next);
    } else {
        updateDirtyParts(next);
    }
    // The stored inputs must stay the old ones until the comparisons above have run; replaced any
    // earlier, they would equal the new frame and nothing would be repainted.
    inputs_ = std::move(next);
    updateCardTint(accent.a);
}

void SystemPanel::updateDirtyParts(const Inputs& next) {
    const Layout at = layout(QSizeF(size()));
    const SystemMetrics& was = inputs_.snap.metrics;
    const SystemMetrics& now = next.snap.metrics;
    const bool sameAccent = Theme::accentsWithin(inputs_.accent, next.accent, 1);
    // Each part repaints only when what it shows can differ: the tiles show rounded figures.
    const bool cpuSame = sameAccent && MetricTile::percentText(was.cpu) == MetricTile::percentText(now.cpu) &&
                         inputs_.snap.cpuHistory == next.snap.cpuHistory && was.cores.size() == now.cores.size();
    // The bar's length is compared in quarter pixels: lengths of 20.05 and 20.1 both give 80, so a
    // change that small causes no repaint.
    const bool memorySame = sameAccent && MetricTile::percentText(was.ramUsed) == MetricTile::percentText(now.ramUsed) &&
                            memoryCaption(was) == memoryCaption(now) &&
                            std::lround(4 * ThinBar::fillWidth(was.ramUsed, at.memoryTile.width(), kMemoryBarHeight)) ==
                                std::lround(4 * ThinBar::fillWidth(now.ramUsed, at.memoryTile.width(), kMemoryBarHeight));
    const bool coresSame = sameAccent && was.cores == now.cores && inputs_.snap.coreFlash == next.snap.coreFlash &&
                           inputs_.snap.flash[1] == next.snap.flash[1] && inputs_.noteNames == next.noteNames;
    // toAlignedRect rounds outwards, so pixels that a part covers only partly are repainted too.
    if (!cpuSame) update(at.cpuTile.toAlignedRect());
    if (!memorySame) update(at.memoryTile.toAlignedRect());
    if (!coresSame) update(at.coresHeader.united(at.coreMap).toAlignedRect());
}

// Used while the moving shapes are drawn elsewhere. Bar lengths, the load history and the accent
// may then change without a repaint here, and only a change in what the texts show marks a part.
void SystemPanel::updateDirtyTexts(const Inputs& next) {
    const Layout at = layout(QSizeF(size()));
    const SystemMetrics& was = inputs_.snap.metrics;
    const SystemMetrics& now = next.snap.metrics;
    if (MetricTile::percentText(was.cpu) != MetricTile::percentText(now.cpu)) update(at.cpuTile.toAlignedRect());
    if (MetricTile::percentText(was.ramUsed) != MetricTile::percentText(now.ramUsed) ||
        memoryCaption(was) != memoryCaption(now)) {
        update(at.memoryTile.toAlignedRect());
    }
    // A core's name brightens while its key flashes.
    const auto bright = [](const std::vector<double>& flashes, std::size_t i) {
        // An index past the end counts as not bright, so two frames with different numbers of
        // cores can be compared.
        return i < flashes.size() && flashes[i] > CoreBars::kBrightLabelFlash;
    };
    const std::size_t cores = std::max(inputs_.snap.coreFlash.size(), next.snap.coreFlash.size());
    for (std::size_t i = 0; i < cores; ++i) {
        if (bright(inputs_.snap.coreFlash, i) != bright(next.snap.coreFlash, i)) {
            // The map is repainted as a whole, so the first core that differs settles it.
            update(at.coreMap.toAlignedRect());
            break;
        }
    }
}

void SystemPanel::setMovingShapesOnGpu(bool onGpu) {
    if (onGpu == inputs_.movingShapesElsewhere) return;
    inputs_.movingShapesElsewhere = onGpu;
    // Both directions need a full repaint: shapes handed over must disappear from the card, and
    // shapes taken back must appear on it.
    update();
}

// Replacing the detected roles matters beyond this call, because setFrame goes back to them
// whenever the core count changes. The current roles are rebuilt for the last snapshot's count. An
// empty list of names returns the panel to its wording for a single computer.
void SystemPanel::setFleet(std::vector<QString> names, const CoreRoles& roles) {
    detected_ = roles;
    inputs_.voiceNames = std::move(names);
    inputs_.roles = rolesFor(inputs_.snap.metrics.cores.size(), detected_);
    update();
}

// Gives the index of the core at a point, or -1 where there is none. Only x picks the core, so
// pointing above a short bar still finds it.
int SystemPanel::barAt(QSizeF size, const Inputs& inputs, QPointF point) {
    const QRectF map = layout(size).coreMap;
    const std::size_t count = inputs.snap.metrics.cores.size();
    if (count == 0 || !map.contains(point)) return -1;
    const double x = point.x() - map.left();
    const CoreMap::Layout bars = CoreMap::layout(map.width(), inputs.roles, count);
    // Without groups the width is shared evenly: x = 50 of 200 with 8 cores gives core 2. On the
    // right edge the quotient equals the count, and the limit brings it back to the last core.
    if (bars.groups.empty()) return std::min(static_cast<int>(x / map.width() * static_cast<double>(count)), static_cast<int>(count) - 1);
    for (const CoreMap::Group& group : bars.groups) {
        if (x < group.x || x >= group.x + group.width || group.cores.empty()) continue;
        // The slot is a place within the group, and the group's list turns it into a core index.
        // In a group 80 wide with 4 cores, 50 from its left gives 2.5, so slot 2.
        const auto slot = static_cast<std::size_t>((x - group.x) / group.width * static_cast<double>(group.cores.size()));
        return group.cores[std::min(slot, group.cores.size() - 1)];
    }
    return -1;
}

// Tooltips are handled here only when there are voice names; everything else goes to the base
// card. Away from a named bar, a tip still showing is hidden and the event is marked as ignored,
// yet the function returns true because the event has been dealt with.
bool SystemPanel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || inputs_.voiceNames.empty()) return GlassCard::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int bar = barAt(QSizeF(size()), inputs_, help->pos());
    // Names and snapshots arrive through separate calls, so a bar may have no name yet.
    if (bar >= 0 && static_cast<std::size_t>(bar) < inputs_.voiceNames.size()) {
        QToolTip::showText(help->globalPos(), inputs_.voiceNames[static_cast<std::size_t>(bar)], this);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void SystemPanel::updateCardTint(const QColor& tint) {
    // Comparing with the card's present tint, and not with the last frame's accent, lets small
    // shifts add up until they show, while the card is not restyled on every frame.
    if (cardTintVisiblyDiffers(this->tint(), tint)) setStyle(kCornerRadius, tint);
}

void SystemPanel::paintEvent(QPaintEvent* event) {
    // The card itself goes first, since the content is painted over it.
    GlassCard::paintEvent(event);
    // Meters, sparkline and core map: painted on the renderer's own pool (see PoolPainter), just
    // the parts that changed.
    paintContentOnPool([&](QPainter& painter) { paintContent(painter, QSizeF(size()), inputs_); }, event->rect());
}

}  // namespace corvatune
