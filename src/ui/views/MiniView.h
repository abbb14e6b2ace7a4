#pragma once

#include <QGradientStops>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "music/LiveSnapshot.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/Theme.h"
#include "ui/views/AnimationTicker.h"

class QGraphicsOpacityEffect;

namespace corvatune {

class AppModel;
class IconButton;
class MiniArtworkTile;
class MiniFigures;
class MiniPlayerScene;
class SceneSurface;
class PlayPauseButton;
class PlayerFrameDriver;
class PremiumSlider;
class TextLine;
class WaveformStrip;

/// The mini player: a compact strip with the live artwork tile on the left and, on the right, the
/// title with the status line, the output level history and a control row (play/pause, tempo,
/// CPU and memory figures, volume). Three window buttons (keep on top, expand, quit) fade in over
/// the title's trailing end while the pointer is over the player. It drives its own frames, one
/// snapshot per display frame, like the full player.
///
/// Threads: main thread only.
class MiniView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kContentHeight = 84;
    static constexpr int kSpacing = 16;
    static constexpr int kTitleRowHeight = 16;
    static constexpr int kStripHeight = 24;
    static constexpr int kControlRowHeight = 28;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kControlsClearance = 78;
    static constexpr double kHoverSeconds = 0.18;

    /// A right click reaches the root view, which opens the program's menu.
    explicit MiniView(AppModel& model, QWidget* parent = nullptr);

    /// Hands one frame to every part (the frame driver calls it; tests may too).
    void showFrame(const LiveSnapshot& snap, double time);

    /// Shows the hover look without a pointer (screenshots).
    void setHoverForced(bool forced);
    bool isHovered() const { return hovered_; }
    /// 0 … 1: how far the window buttons and the artwork's hover look are shown now.
    double hoverAmount() const;

    PlayerFrameDriver& frameDriver() const { return *driver_; }
    MiniArtworkTile& artwork() const { return *artwork_; }
    TextLine& status() const { return *status_; }
    QWidget& windowControls() const { return *windowControls_; }
    IconButton& pinButton() const { return *pinButton_; }
    IconButton& expandButton() const { return *expandButton_; }
    IconButton& quitButton() const { return *quitButton_; }
    PlayPauseButton& playButton() const { return *playButton_; }
    MiniFigures& figures() const { return *figures_; }
    PremiumSlider& volumeSlider() const { return *volumeSlider_; }
    /// The GPU layer (the OpenGL window over the view that draws the background, the artwork's
    /// picture, the level strip and the play button's glow) while the GPU draws, else null.
    SceneSurface* scene() const { return scene_; }
    /// "speaker.slash.fill" below 1 % volume, else "speaker.wave.1.fill".
    static QString speakerSymbol(double volume);

    /// The window material under the accent gradient.
    static void paintBackground(QPainter& painter, QSizeF size, const Theme::Accent& accent);
    /// The accent gradient's colours along the window's diagonal, from the top left.
    static QGradientStops washStops(const Theme::Accent& accent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void useGpu();
    /// Back to software drawing for good: the GPU layer could not be made or stopped working.
    void useSoftware();
    /// Hands the GPU layer the frame as it stands: the accent, the artwork, the strip's bars and
    /// the play button's glow.
    void refreshScene();
    void buildTitle();
    void buildWindowControls();
    void buildControlRow();
    void connectModel();
    void refreshPin();
    void setHovered(bool hovered);
    bool applyHover();
    void layoutContents();
    void layoutWindowControls(double amount);
    QRect speakerRect() const;
    /// The background at the widget's size, device ratio and accent, drawn again only when one
    /// of them changes: the animated tile above it repaints the region under it every frame.
    const QPixmap& background();

    AppModel& model_;
    Theme::Accent accent_;  // the frame's accent, which the background and the strip show
    LiveSnapshot::LevelHistory stripHistory_{};
    // The strip's bars for the GPU layer, in the view's coordinates: made again only when the
    // strip changes (about 22 times a second), not every frame. Empty when due.
    std::vector<FillShape> stripShapes_;
    QPixmap background_;
    Theme::Accent backgroundAccent_;
    bool hovered_ = false;
    bool hoverForced_ = false;
    AnimatedValue hover_{0.0};
    MiniArtworkTile* artwork_ = nullptr;
    TextLine* title_ = nullptr;
    TextLine* status_ = nullptr;
    QWidget* windowControls_ = nullptr;
    QGraphicsOpacityEffect* controlsOpacity_ = nullptr;
    IconButton* pinButton_ = nullptr;
    IconButton* expandButton_ = nullptr;
    IconButton* quitButton_ = nullptr;
    WaveformStrip* strip_ = nullptr;
    PlayPauseButton* playButton_ = nullptr;
    MiniFigures* figures_ = nullptr;
    PremiumSlider* volumeSlider_ = nullptr;
    PlayerFrameDriver* driver_ = nullptr;
    SceneSurface* scene_ = nullptr;
    MiniPlayerScene* gpuFrame_ = nullptr;  // the scene's, while there is one
    AnimationTicker hoverTicker_{this, [this] { return applyHover(); }};
};

}  // namespace corvatune
