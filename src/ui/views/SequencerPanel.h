#pragma once

#include <array>
#include <vector>

#include "music/Instrument.h"
#include "music/LiveSnapshot.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/AnimationTicker.h"

namespace corvatune {

class AppModel;
class LaneDisclosure;
class LaneLabel;
class MenuPill;
class PadChip;
class PremiumSlider;
class SequencerGridCanvas;
class TextLine;

/// The full player's step-sequencer card. A header with the title and bar number, the chord-pad
/// chip, the key and scale menus and the sensitivity slider; below it one row per lane (three,
/// or five when every lane shows) with a label column and the step grid; at the bottom the button
/// that shows all lanes or fewer. Its preferred height follows the number of lanes, springing
/// between the two; the width is the parent's to choose.
///
/// The full view hands it one snapshot per frame with `setFrame`; every control writes through
/// the model's setters, and the panel follows the model's change signals. Main thread only.
class SequencerPanel : public GlassCard {
    Q_OBJECT
public:
    static constexpr double kCardRadius = 22.0;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;
    static constexpr int kLabelColumnWidth = 168;
    static constexpr int kColumnGap = 14;
    static constexpr int kSliderWidth = 96;
    static constexpr int kSensitivityValueWidth = 30;

    SequencerPanel(AppModel& model, double rowHeight = 24.0, double rowGap = 5.0, QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, const Theme::Accent& accent);
    /// While on, the panel paints none of its moving parts: a GPU scene draws the step grid (see
    /// SequencerGridCanvas) and the shapes below under the panel.
    void setMovingShapesOnGpu(bool onGpu);
    /// The lanes' dots, the pad chip's capsule and dot and the sensitivity slider as they show now,
    /// in the panel's coordinates.
    void forEachMovingShape(const FillShapeSink& shape) const;

    /// The settled height with `laneCount` lanes.
    int heightFor(int laneCount) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the panel shows, for tests and the gallery.
    QString barText() const;
    QString sensitivityText() const;
    /// The lanes whose labels are on screen, top to bottom.
    std::vector<Instrument> shownLanes() const;
    SequencerGridCanvas& gridCanvas() const { return *grid_; }
    LaneLabel& laneLabel(Instrument lane) const;
    LaneDisclosure& disclosure() const { return *disclosure_; }
    PadChip& padChip() const { return *padChip_; }
    MenuPill& keyPill() const { return *keyPill_; }
    MenuPill& scalePill() const { return *scalePill_; }
    PremiumSlider& sensitivitySlider() const { return *sensitivitySlider_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader();
    void buildSensitivity();
    void buildLanes();
    void connectModel();
    void showAllLanesChanged();
    void sensitivityChanged();
    bool animateLanes();
    bool lanesAnimating(double now) const;
    double lanesHeightAt(double now) const;
    int headerHeight() const;
    void layoutContents();
    void layoutHeader();
    void layoutLanes(int top, double now);

    AppModel& model_;
    double rowHeight_;
    double rowGap_;
    TextLine* title_ = nullptr;
    TextLine* bar_ = nullptr;
    PadChip* padChip_ = nullptr;
    MenuPill* keyPill_ = nullptr;
    MenuPill* scalePill_ = nullptr;
    QWidget* sensitivity_ = nullptr;
    TextLine* sensitivityTitle_ = nullptr;
    PremiumSlider* sensitivitySlider_ = nullptr;
    TextLine* sensitivityValue_ = nullptr;
    std::array<LaneLabel*, LiveSnapshot::kGridRows> labels_{};  // by instrument raw value
    std::array<AnimatedValue, LiveSnapshot::kGridRows> presence_;  // 0 hidden … 1 shown
    SequencerGridCanvas* grid_ = nullptr;
    LaneDisclosure* disclosure_ = nullptr;
    Theme::Accent accent_;
    QSize padChipSize_;
    AnimationTicker lanesTicker_{this, [this] { return animateLanes(); }};
};

}  // namespace corvatune
