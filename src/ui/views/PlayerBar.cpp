/*
 * Builds the strip's child widgets, places them by hand and keeps them in step with the model and
 * the frame snapshot. A control calls a setter on the model, and the model's change signal comes
 * back through connectModel to update the widgets, so changes made elsewhere show the same way.
 * setFrame stores the snapshot fields the readouts need in readoutSnap_, which refreshReadouts
 * also uses when a signal arrives between frames. The volume slider is either set at once or,
 * after a speaker tap, moved gradually by volumeTicker_. The children must exist before signals
 * are connected or readouts refreshed, because those steps dereference them.
 */
#include "ui/views/PlayerBar.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "model/AppModel.h"
#include "ui/theme/FrameClock.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/controls/Popover.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/controls/ThinBar.h"
#include "ui/theme/Typography.h"
#include "ui/views/NowPlayingThumbnail.h"
#include "ui/views/PlayerBarReadouts.h"
#include "ui/views/PlayerTexts.h"
#include "ui/views/SettingsPopover.h"
#include "ui/views/SpeakerButton.h"
#include "ui/views/StatusDot.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr double kCardRadius = 24.0;
constexpr double kPlayDiameter = 46.0;
constexpr int kNowPlayingSpacing = 12;
constexpr int kTitleSpacing = 2;
constexpr int kTransportSpacing = 8;
constexpr int kReadoutSpacing = 10;
constexpr int kBarCounterWidth = 44;
constexpr int kTempoWidth = 58;
constexpr int kClusterSpacing = 10;
constexpr int kSpeakerSpacing = 8;
constexpr int kVolumeRowSpacing = 4;
constexpr int kBarHeight = 3;
constexpr int kButtonDiameter = 32;
// Width of the row under the play button: 44 + 10 + 280 + 10 + 58 = 402.
constexpr int kTransportWidth = kBarCounterWidth + kReadoutSpacing + PlayerBar::kProgressWidth + kReadoutSpacing + kTempoWidth;
// 18 + 8 + 96 = 122. layoutControls places the slider by SpeakerButton::kWidth but the settings
// button by this sum, so the 18 has to match that width to keep the gap between them.
constexpr int kVolumeWidth = 18 + kSpeakerSpacing + PlayerBar::kMeterWidth;
// 122 + 10 + 32 + 10 + 32 = 206, which fits in the 250 reserved for each side, so the cluster
// cannot reach the transport at the minimum width.
constexpr int kClusterWidth = kVolumeWidth + kClusterSpacing + kButtonDiameter + kClusterSpacing + kButtonDiameter;
// 2 * (18 + 250) + 4 * 20 + 402 = 1018: both sides, the transport, and two spacings between the
// transport and each side.
constexpr int kMinimumWidth = 2 * (PlayerBar::kPadding + PlayerBar::kSideWidth) + 4 * PlayerBar::kSpacing + kTransportWidth;

// Used both to build the two readout lines and to measure their row in layoutTransport, so the row
// height matches the text.
QFont readoutFont() { return systemFont(11.0, QFont::Medium); }

}  // namespace

PlayerBar::PlayerBar(AppModel& model, QWidget* parent)
    : GlassCard(kCardRadius, Qt::transparent, parent), model_(model), accent_(Theme::accent(0.0)),
      shownVolume_(model.music().volume()) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buildNowPlaying();
    buildTransport();
    buildVolume();
    buildButtons();
    connectModel();
    refreshReadouts();
    refreshStatusDot();
    // Gives the children their geometry without waiting for a first resize event.
    layoutContents();
}

QSize PlayerBar::sizeHint() const { return {kMinimumWidth, kHeight}; }

QSize PlayerBar::minimumSizeHint() const { return sizeHint(); }

void PlayerBar::buildNowPlaying() {
    thumbnail_ = new NowPlayingThumbnail(this);
    title_ = new TextLine(QStringLiteral("Live Mix"), systemFont(13.5, QFont::DemiBold), Theme::text, Qt::AlignLeft, this);
    status_ = new TextLine(QString(), systemFont(11.5), Theme::text2, Qt::AlignLeft, this);
}

void PlayerBar::buildTransport() {
    playButton_ = new PlayPauseButton(model_.session().isPlaying(), accent_.a, kPlayDiameter, [this] { model_.session().togglePlayback(); }, this);
    barCounter_ = new TextLine(QString(), readoutFont(), Theme::text3, Qt::AlignRight, this);
    progress_ = new ThinBar(0.0, Qt::white, std::nullopt, kBarHeight, this);
    tempo_ = new TextLine(QString(), readoutFont(), Theme::text3, Qt::AlignLeft, this);
}

void PlayerBar::buildVolume() {
    speaker_ = new SpeakerButton(model_.music().volume(), this);
    // The tap goes through tapSpeaker rather than straight to the model, so that the resulting
    // change is marked for animation.
    speaker_->setAction([this] { tapSpeaker(); });
    volumeSlider_ = new PremiumSlider(model_.music().volume(), {0.0, 1.0}, Qt::white, std::nullopt,
                                      [this](double volume) { model_.music().setVolume(volume); }, this);
    levelMeter_ = new ThinBar(0.0, accent_.a, accent_.b, kBarHeight, this);
}

void PlayerBar::buildButtons() {
    settingsButton_ = new IconButton({QStringLiteral("gearshape"), 14.0, kButtonDiameter, model_.window().showSettings(), Theme::text,
                                      QStringLiteral("Tempo, idle fade & stress-test settings")},
                                     [this] { model_.window().setShowSettings(!model_.window().showSettings()); }, this);
    // A child of the settings button, so it moves with it and layoutControls has no need to place
    // it.
    statusDot_ = new StatusDot(settingsButton_);
    miniButton_ = new IconButton({QStringLiteral("pip.enter"), 14.0, kButtonDiameter, false, Theme::text,
                                  QStringLiteral("Mini Player (Ctrl+Shift+M)")},
                                 [this] { model_.window().toggleMode(); }, this);
}

void PlayerBar::connectModel() {
    connect(&model_.session(), &EngineSession::isPlayingChanged, this, [this](bool playing) {
        playButton_->setPlaying(playing);
        refreshReadouts();
    });
    // Automatic tempo affects both the tempo label and the dot, hence the two refreshes.
    connect(&model_.music(), &MusicControls::autoBPMChanged, this, [this] {
        refreshReadouts();
        refreshStatusDot();
    });
    connect(&model_.music(), &MusicControls::manualBPMChanged, this, &PlayerBar::refreshReadouts);
    connect(&model_.music(), &MusicControls::rootPCChanged, this, &PlayerBar::refreshReadouts);
    connect(&model_.music(), &MusicControls::stressChanged, this, &PlayerBar::refreshStatusDot);
    connect(&model_.music(), &MusicControls::volumeChanged, this, &PlayerBar::volumeChanged);
    connect(&model_.window(), &WindowState::showSettingsChanged, this, &PlayerBar::presentSettings);
}

void PlayerBar::setFrame(const LiveSnapshot& snap, const Theme::Accent& accent, double time) {
    readoutSnap_.bar = snap.bar;
    readoutSnap_.step = snap.step;
    readoutSnap_.bpm = snap.bpm;
    readoutSnap_.idle = snap.idle;
    readoutSnap_.chord = snap.chord;
    refreshReadouts();
    volumeTicker_.poll();  // keeps the slider moving even where no frames tick
    thumbnail_->setFrame(snap, time, accent);
    levelMeter_->setValue(snap.level);
    // Tints are passed on only when one of the two colours used here differs, which spares the
    // widgets a setter call on every frame.
    if (accent.a != accent_.a || accent.b != accent_.b) {
        accent_ = accent;
        playButton_->setAccent(accent.a);
        levelMeter_->setTint(accent.a, accent.b);
    }
}

void PlayerBar::setMovingShapesOnGpu(bool onGpu) {
    playButton_->setGlowElsewhere(onGpu);
    thumbnail_->setPictureElsewhere(onGpu);
    progress_->setDrawnElsewhere(onGpu);
    levelMeter_->setDrawnElsewhere(onGpu);
}

// Each widget reports its shapes in its own coordinates. All three are direct children of the bar,
// so adding pos() converts them to the bar's coordinates.
void PlayerBar::forEachMovingShape(const FillShapeSink& shape) const {
    shape(playButton_->glow().translated(playButton_->pos()));
    for (const ThinBar* bar : {progress_, levelMeter_}) {
        const QPointF offset = bar->pos();
        bar->forEachShape([&](const FillShape& each) { shape(each.translated(offset)); });
    }
}

QRectF PlayerBar::thumbnailRect() const { return QRectF(thumbnail_->geometry()); }

// Recomputes the four readouts from the model and the last stored snapshot. Because model signals
// call it as well as setFrame, a pause or a new manual tempo shows even if no frame follows.
void PlayerBar::refreshReadouts() {
    const bool playing = model_.session().isPlaying();
    status_->setText(QString::fromStdString(nowPlayingStatus(model_.session().isPlaying(), model_.music().rootPC(), readoutSnap_)));
    // Qualified because the member function of the same name hides the free function inside this
    // class.
    barCounter_->setText(corvatune::barCounterText(playing, readoutSnap_.bar));
    progress_->setValue(barProgress(playing, readoutSnap_.step));
    tempo_->setText(tempoLabelText(playing, readoutSnap_.bpm, model_.music().autoBPM(), model_.music().manualBPM()));
}

void PlayerBar::refreshStatusDot() { statusDot_->setColor(settingsStatusDotColor(model_.music().stress(), model_.music().autoBPM())); }

// The flag is up only while setVolume runs, so volumeChanged, called by the model's signal during
// that call, animates this change and no later one.
void PlayerBar::tapSpeaker() {
    animateNextVolume_ = true;
    model_.music().setVolume(volumeAfterSpeakerTap(model_.music().volume()));
    animateNextVolume_ = false;
}

// Handles volume changes from every source. After a speaker tap the slider glides to the new
// value; otherwise, as in a drag, it is set at once, since a glide would lag behind the pointer.
// The speaker symbol takes the new volume immediately in both cases.
void PlayerBar::volumeChanged() {
    const double volume = model_.music().volume();
    speaker_->setVolume(volume);
    if (animateNextVolume_) {
        shownVolume_.animateTo(volume, Theme::quick, FrameClock::now());
        volumeTicker_.start();
    } else {
        // Keeps the animated value equal to the slider, so the next tap glides from where the
        // slider stands.
        shownVolume_.set(volume);
        volumeSlider_->setValue(volume);
    }
}

// One step of the glide, called by volumeTicker_; the result says whether more steps are due. Both
// calls use the same time, so the slider has been given the value for the very moment at which the
// animation is judged finished.
bool PlayerBar::animateVolume() {
    const double now = FrameClock::now();
    volumeSlider_->setValue(shownVolume_.value(now));
    return shownVolume_.isAnimating(now);
}

// Follows the model's showSettings flag. Opening reuses a popover that still exists; closing
// discards it together with its content pointer.
void PlayerBar::presentSettings(bool presented) {
    settingsButton_->setActive(presented);
    if (!presented) {
        // Built for each opening and torn down on closing: nothing in it outlives it.
        if (popover_) {
            popover_->setPresented(false);
            // Deferred because this can run inside the popover's own callback, by way of the
            // model's signal; deleting at once would destroy the object while its code is still
            // executing.
            popover_->deleteLater();
        }
        // Cleared now, before the deferred deletion happens, so an immediate reopening builds a
        // new popover instead of showing the doomed one.
        popover_.clear();
        settingsContent_.clear();
        return;
    }
    if (!popover_) {
        settingsContent_ = new SettingsPopover(model_);
        popover_ = new Popover(settingsButton_, settingsContent_, Popover::Edge::above);
        // When the popover closes by itself, the model is told, and its signal leads back to
        // presentSettings(false) for the teardown.
        popover_->setOnPresentedChanged([this](bool shown) {
            if (!shown) model_.window().setShowSettings(false);
        });
    }
    popover_->setPresented(true);
}

void PlayerBar::resizeEvent(QResizeEvent* event) {
    GlassCard::resizeEvent(event);
    layoutContents();
}

void PlayerBar::layoutContents() {
    layoutNowPlaying();
    layoutTransport();
    layoutControls();
}

void PlayerBar::layoutNowPlaying() {
    thumbnail_->move(kPadding, (kHeight - NowPlayingThumbnail::kSide) / 2);
    const int textLeft = kPadding + NowPlayingThumbnail::kSide + kNowPlayingSpacing;
    const int textWidth = kSideWidth - NowPlayingThumbnail::kSide - kNowPlayingSpacing;
    const int titleHeight = title_->sizeHint().height();
    // Taken from the font, so the text block does not shift with whatever the status line
    // currently says. The font must match the one given to status_ in buildNowPlaying.
    const int statusHeight = QFontMetrics(systemFont(11.5)).height();
    const int top = (kHeight - titleHeight - kTitleSpacing - statusHeight) / 2;
    title_->setGeometry(textLeft, top, textWidth, titleHeight);
    status_->setGeometry(textLeft, top + titleHeight + kTitleSpacing, textWidth, statusHeight);
}

void PlayerBar::layoutTransport() {
    // The two flexible spacers share what is left, so the transport sits midway between the sides.
    const int left = kPadding + kSideWidth + kSpacing;
    const int right = width() - kPadding - kSideWidth - kSpacing;
    // At the minimum width of 1018, left is 288 and right is 730; of the 442 between them 402 are
    // used, so x is 288 + 20 = 308.
    const int x = left + (right - left - kTransportWidth) / 2;
    const int rowHeight = QFontMetrics(readoutFont()).height();
    const int top = (kHeight - static_cast<int>(kPlayDiameter) - kTransportSpacing - rowHeight) / 2;
    // The button widget extends past its disc by this margin on all sides. Rounding up keeps the
    // whole margin inside the widget, and subtracting it from the position leaves the disc itself
    // centred.
    const int margin = static_cast<int>(std::ceil(playButton_->margin()));
    const int discLeft = x + (kTransportWidth - static_cast<int>(kPlayDiameter)) / 2;
    playButton_->setGeometry(discLeft - margin, top - margin, static_cast<int>(kPlayDiameter) + 2 * margin,
                             static_cast<int>(kPlayDiameter) + 2 * margin);
    const int rowTop = top + static_cast<int>(kPlayDiameter) + kTransportSpacing;
    barCounter_->setGeometry(x, rowTop, kBarCounterWidth, rowHeight);
    progress_->setGeometry(x + kBarCounterWidth + kReadoutSpacing, rowTop + (rowHeight - kBarHeight) / 2,
                           kProgressWidth, kBarHeight);
    // QRect::right() is the last column inside the rectangle, one less than left plus width, so 1
    // is added to reach the true edge.
    tempo_->setGeometry(progress_->geometry().right() + 1 + kReadoutSpacing, rowTop, kTempoWidth, rowHeight);
}

void PlayerBar::layoutControls() {
    // Aligned to the right padding, so the cluster stays with the right edge as the bar widens.
    const int clusterLeft = width() - kPadding - kClusterWidth;
    const int volumeHeight = PremiumSlider::kHeight + kVolumeRowSpacing + kBarHeight;
    const int volumeTop = (kHeight - volumeHeight) / 2;
    speaker_->move(clusterLeft, volumeTop);
    const int sliderLeft = clusterLeft + SpeakerButton::kWidth + kSpeakerSpacing;
    volumeSlider_->setGeometry(sliderLeft, volumeTop, kMeterWidth, PremiumSlider::kHeight);
    levelMeter_->setGeometry(sliderLeft, volumeTop + PremiumSlider::kHeight + kVolumeRowSpacing, kMeterWidth, kBarHeight);
    const int buttonTop = (kHeight - kButtonDiameter) / 2;
    settingsButton_->move(clusterLeft + kVolumeWidth + kClusterSpacing, buttonTop);
    miniButton_->move(settingsButton_->x() + kButtonDiameter + kClusterSpacing, buttonTop);
}

QString PlayerBar::statusText() const { return status_->text(); }

QString PlayerBar::barCounterText() const { return barCounter_->text(); }

QString PlayerBar::tempoText() const { return tempo_->text(); }

double PlayerBar::progress() const { return progress_->value(); }

Popover* PlayerBar::settingsPopover() const { return popover_; }

SettingsPopover* PlayerBar::settingsContent() const { return settingsContent_; }

}  // namespace corvatune
