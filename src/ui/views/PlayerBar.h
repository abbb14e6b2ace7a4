#pragma once

#include <QPointer>

#include "music/LiveSnapshot.h"
#include "ui/theme/AnimatedValue.h"
#include "ui/theme/FillShape.h"
#include "ui/theme/GlassCard.h"
#include "ui/theme/Theme.h"
#include "ui/views/AnimationTicker.h"

namespace corvatune {

class AppModel;
class IconButton;
class NowPlayingThumbnail;
class PlayPauseButton;
class Popover;
class PremiumSlider;
class SettingsPopover;
class SpeakerButton;
class StatusDot;
class TextLine;
class ThinBar;

/// The transport strip at the bottom of the full player: what is playing (a small live
/// visualiser, "Live Mix" and the status line), the transport (play/pause, the bar counter, the
/// bar's progress and the tempo) and the controls (volume with a mute tap, the output level, the
/// settings popover with its status dot, the switch to the mini player). 84 high; the width is
/// the parent's to choose, with the transport centred.
///
/// The full view hands it one snapshot per frame with `setFrame`; every control writes through
/// the model's setters, and the bar follows the model's change signals. Main thread only.
class PlayerBar : public GlassCard {
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    static constexpr int kPadding = 18;
    static constexpr int kSpacing = 20;
    static constexpr int kSideWidth = 250;
    static constexpr int kProgressWidth = 280;
    static constexpr int kMeterWidth = 96;

    explicit PlayerBar(AppModel& model, QWidget* parent = nullptr);

    void setFrame(const LiveSnapshot& snap, const Theme::Accent& accent, double time);

    /// While on, the bar paints none of its moving parts (the play button's glow, the thumbnail's
    /// picture, the progress and level bars): a GPU scene draws them under it, from the shapes and
    /// rectangle below.
    void setMovingShapesOnGpu(bool onGpu);
    /// The play button's glow and the progress and level bars' shapes, in the bar's coordinates.
    void forEachMovingShape(const FillShapeSink& shape) const;
    /// The thumbnail's tile, in the bar's coordinates.
    QRectF thumbnailRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // What the bar shows, for tests and the gallery.
    QString statusText() const;
    QString barCounterText() const;
    QString tempoText() const;
    double progress() const;
    PlayPauseButton& playButton() const { return *playButton_; }
    SpeakerButton& speaker() const { return *speaker_; }
    PremiumSlider& volumeSlider() const { return *volumeSlider_; }
    ThinBar& levelMeter() const { return *levelMeter_; }
    IconButton& settingsButton() const { return *settingsButton_; }
    StatusDot& statusDot() const { return *statusDot_; }
    IconButton& miniButton() const { return *miniButton_; }
    /// The open settings popover, or null.
    Popover* settingsPopover() const;
    SettingsPopover* settingsContent() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildNowPlaying();
    void buildTransport();
    void buildVolume();
    void buildButtons();
    void connectModel();
    void refreshReadouts();
    void refreshStatusDot();
    void volumeChanged();
    void tapSpeaker();
    bool animateVolume();
    void presentSettings(bool presented);
    void layoutContents();
    void layoutNowPlaying();
    void layoutTransport();
    void layoutControls();

    AppModel& model_;
    LiveSnapshot readoutSnap_;  // only bar, step, bpm, idle and chord are kept
    Theme::Accent accent_;
    NowPlayingThumbnail* thumbnail_ = nullptr;
    TextLine* title_ = nullptr;
    TextLine* status_ = nullptr;
    PlayPauseButton* playButton_ = nullptr;
    TextLine* barCounter_ = nullptr;
    ThinBar* progress_ = nullptr;
    TextLine* tempo_ = nullptr;
    SpeakerButton* speaker_ = nullptr;
    PremiumSlider* volumeSlider_ = nullptr;
    ThinBar* levelMeter_ = nullptr;
    IconButton* settingsButton_ = nullptr;
    StatusDot* statusDot_ = nullptr;
    IconButton* miniButton_ = nullptr;
    QPointer<Popover> popover_;
    QPointer<SettingsPopover> settingsContent_;
    bool animateNextVolume_ = false;
    AnimatedValue shownVolume_;
    AnimationTicker volumeTicker_{this, [this] { return animateVolume(); }};
};

}  // namespace corvatune
