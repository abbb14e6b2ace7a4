#pragma once

#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "music/LiveSnapshot.h"
#include "sensing/CoreRoles.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/MetricTile.h"

namespace corvatune {

/// The full player's right-hand card: what drives the music. A CPU tile with the load history,
/// a memory tile with a usage bar, and the core map, one bar per CPU core (split into the
/// efficiency cores that play the 808 and the performance cores that play the keys, where the
/// machine has both).
///
/// Stateless between frames: `paintContent` draws everything inside the card from the inputs as
/// a pure function. Main thread only (fonts are measured).
class SystemPanel : public GlassCard {
    Q_OBJECT
public:
    struct Inputs {
        LiveSnapshot snap;
        std::vector<QString> noteNames;  ///< the note of each core, by core index
        Theme::Accent accent;
        CoreRoles roles;                 ///< as chosen by `rolesFor` for the snapshot's core count
        std::vector<QString> voiceNames{};  ///< a fleet's machine or group of each bar; empty for this computer
        /// The moving parts (the tiles' fills, dots and pictures, the core bars) are drawn under the
        /// card by the GPU: only the texts and borders are painted here.
        bool movingShapesElsewhere = false;
    };

    static constexpr double kWidth = 318;

    /// `detected` is the machine's own core roles; the default reads them once from the machine.
    explicit SystemPanel(QWidget* parent = nullptr, const CoreRoles& detected = CoreRoles::detected());

    /// Shows a fleet: the bars are its machines (or groups), named by `names` on hover, with
    /// the fleet's `roles`.
    void setFleet(std::vector<QString> names, const CoreRoles& roles);

    void setFrame(const LiveSnapshot& snap, const std::vector<std::string>& noteNames, const Theme::Accent& accent);

    /// While on, the card paints none of its moving parts (a GPU scene draws them under it, from
    /// `inputs()`) and repaints only when a text it shows changes.
    void setMovingShapesOnGpu(bool onGpu);
    const Inputs& inputs() const { return inputs_; }

    /// The machine's roles when the snapshot has as many cores as the machine, otherwise the roles
    /// of that many performance cores (every core plays a key).
    static CoreRoles rolesFor(std::size_t coreCount, const CoreRoles& detected);

    static QString cpuCaption(const CoreRoles& roles, std::size_t coreCount, bool fleet = false);
    static QString legend(const CoreRoles& roles);
    static QString memoryCaption(const SystemMetrics& metrics);
    static MetricTile cpuTile(const Inputs& inputs);
    static MetricTile memoryTile(const Inputs& inputs);

    struct Layout {
        QRectF title;
        QRectF cpuTile;
        QRectF memoryTile;
        QRectF coresHeader;
        QRectF coreMap;
    };
    static Layout layout(QSizeF size);

    static void paintContent(QPainter& painter, QSizeF size, const Inputs& inputs);

    // The moving parts, for a renderer that draws them under the card, in this order: the tiles'
    // shapes (fills and dots), the CPU tile's sparkline in `sparklineRect` (empty when the tile is
    // squeezed out), then every shape over it (its dot, the memory bar, the core bars).
    static void forEachTileShape(QSizeF size, const Inputs& inputs, const FillShapeSink& shape);
    static QRectF sparklineRect(QSizeF size);
    static void forEachShapeOverSparkline(QSizeF size, const Inputs& inputs, const FillShapeSink& shape);

    /// The bar under `point` (in the panel's coordinates), or -1.
    static int barAt(QSizeF size, const Inputs& inputs, QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateCardTint(const QColor& tint);
    // Schedules a repaint of each part whose picture differs between the inputs shown and `next`.
    void updateDirtyParts(const Inputs& next);
    // The same when only the texts are painted here.
    void updateDirtyTexts(const Inputs& next);

    CoreRoles detected_;
    Inputs inputs_;
    std::vector<std::string> noteNameSource_;
};

}  // namespace corvatune
