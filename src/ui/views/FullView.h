#pragma once

#include <QWidget>
#include <vector>

#include "music/LiveSnapshot.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/CardBackdrop.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {

class AppModel;
class FullPlayerScene;
class SceneSurface;
class HeroCard;
class PlayerBar;
class PlayerFrameDriver;
class SequencerPanel;
class SystemPanel;
class TopBar;

/// The full player: the aurora background, and in a column the top bar, a row of the hero card
/// and the system panel (318 wide), the sequencer panel and the player bar. It drives the frame:
/// once per display frame it takes one snapshot from the live state and hands the same snapshot
/// to every panel; nothing else reads the live state. The cards' shadows and glass are painted
/// here, between the background and the cards' content, from one kept picture (CardBackdrop).
///
/// Threads: main thread only.
class FullView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 20;
    static constexpr int kBottomMargin = 16;
    static constexpr int kColumnSpacing = 12;
    static constexpr int kRowSpacing = 14;
    static constexpr int kSystemPanelWidth = 318;

    /// `openMenu` opens the program's menu at a global position (the top bar's menu button).
    FullView(AppModel& model, std::function<void(QPoint)> openMenu, QWidget* parent = nullptr);

    /// Hands one frame to every panel (the frame driver calls it; tests may too).
    void showFrame(const LiveSnapshot& snap, double time);

    PlayerFrameDriver& frameDriver() const { return *driver_; }
    TopBar& topBar() const { return *topBar_; }
    HeroCard& heroCard() const { return *hero_; }
    SystemPanel& systemPanel() const { return *system_; }
    SequencerPanel& sequencerPanel() const { return *sequencer_; }
    PlayerBar& playerBar() const { return *playerBar_; }
    const CardBackdrop& backdrop() const { return backdrop_; }
    /// The GPU layer (the OpenGL window over the view that draws the scene and the panels) while
    /// the GPU draws, else null.
    SceneSurface* scene() const { return scene_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void useGpu();
    /// Back to software drawing for good: the GPU layer could not be made or stopped working.
    void useSoftware();
    /// Hands the GPU layer the frame as it stands: background, cards, the hero's picture and the
    /// panels' moving parts.
    void refreshScene();
    /// The moving shapes the panels hand over, in the view's coordinates.
    void addPanelShapes(std::vector<FillShape>& shapes) const;
    void layoutPanels();
    void followFleet();

    AppModel& model_;
    AuroraBackground::Inputs background_;
    VisualizerCanvas::Frame picture_;
    CardBackdrop backdrop_;
    TopBar* topBar_;
    HeroCard* hero_;
    SystemPanel* system_;
    SequencerPanel* sequencer_;
    PlayerBar* playerBar_;
    PlayerFrameDriver* driver_;
    SceneSurface* scene_ = nullptr;
    FullPlayerScene* gpuFrame_ = nullptr;  // the scene's, while there is one
};

}  // namespace corvatune
