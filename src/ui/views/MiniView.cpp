/*
 * Builds the compact player window and keeps its child widgets in step with the model and the live
 * frames. Each frame passes through showFrame, which updates the accent, hands data to the parts,
 * and lays out again if the figures' texts changed. On the GPU route, refreshScene then gathers
 * the parts' current shapes into one scene frame; in software the parts paint themselves over a
 * cached background. Hovering runs separately, as an animated amount that fades the window
 * controls and the artwork's shade.
 */
#include "ui/views/MiniView.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "model/AppModel.h"
#include "ui/gpu/RendererChoice.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/theme/FrameClock.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/PlayPauseButton.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/views/FrameStatistics.h"
#include "ui/theme/Typography.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniFigures.h"
#include "ui/views/MiniPlayerScene.h"
#include "ui/views/PlayerFrameDriver.h"
#include "ui/views/PlayerTexts.h"
#include "ui/views/TextLine.h"
#include "ui/views/VisualEffectBackground.h"
#include "ui/views/WaveformStrip.h"

namespace corvatune {
namespace {

constexpr double kTitleGap = 6;
constexpr double kControlSymbolSize = 10;
constexpr double kControlDiameter = 24;
constexpr double kControlsHiddenShift = 3;
constexpr double kPlayDiameter = 28;
constexpr int kVolumeSpacing = 6;
constexpr int kSpeakerWidth = 14;
constexpr int kSliderWidth = 54;
constexpr double kSpeakerSymbolSize = 10;
constexpr double kQuietVolume = 0.01;
constexpr double kStripBarWidth = 1.4;
constexpr double kStripGap = 1.8;

}  // namespace

MiniView::MiniView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), accent_(Theme::accent(0)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    artwork_ = new MiniArtworkTile([this] { model_.window().toggleMode(); }, this);
    // The build steps come before connectModel and useGpu, both of which use the widgets created
    // here.
    buildTitle();
    strip_ = new WaveformStrip(kStripBarWidth, kStripGap, this);
    buildControlRow();
    buildWindowControls();
    connectModel();
    if (RendererChoice::current() == Renderer::gpu) useGpu();
    FrameStatistics::setLayer(this, FrameLayer::background);
    FrameStatistics::setLayer(artwork_, FrameLayer::picture);
    driver_ = new PlayerFrameDriver(model, this, [this](const LiveSnapshot& snap, double time) { showFrame(snap, time); });
}

void MiniView::useGpu() {
    auto scene = std::make_unique<MiniPlayerScene>();
    // Taken before the move, since ownership passes to the surface. This raw pointer is valid only
    // while the surface keeps the scene.
    gpuFrame_ = scene.get();
    // The surface gets a way back to software drawing, so useSoftware has to undo each switch made
    // below.
    scene_ = SceneSurface::over(*this, std::move(scene), [this] { useSoftware(); });
    // With the GPU route on, paintEvent no longer fills the background, so the widget must not
    // promise Qt opaque painting.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    artwork_->setPictureOnGpu(true);
    strip_->setDrawnElsewhere(true);
    playButton_->setGlowElsewhere(true);
    // Comes last, so the first scene frame is gathered after the parts have changed over.
    refreshScene();
}

void MiniView::useSoftware() {
    SceneSurface::dismiss(scene_);
    // showFrame tests this pointer before refreshing the scene, so clearing it stops further
    // frames going to a dismissed surface.
    gpuFrame_ = nullptr;
    // The software background covers the whole widget again, so the promise of opaque painting
    // holds once more.
    setAttribute(Qt::WA_OpaquePaintEvent);
    artwork_->setPictureOnGpu(false);
    strip_->setDrawnElsewhere(false);
    playButton_->setGlowElsewhere(false);
    update();
}

void MiniView::refreshScene() {
    MiniPlayerScene::Frame frame;
    frame.accent = accent_;
    // The parts report shapes in their own coordinates; adding each widget's position turns them
    // into the view's, as the scene expects.
    const QPointF tile = artwork_->pos();
    const std::array<const MiniArtworkTile::Shadow*, 2> shadows = artwork_->shadows();
    for (std::size_t i = 0; i < shadows.size(); ++i) {
        frame.tileShadows[i] = {shadows[i]->image, shadows[i]->origin + tile};
    }
    frame.tile = artwork_->pictureRect().translated(tile);
    frame.picture = artwork_->frame();
    // An empty cache means the bars must be collected again. showFrame clears it when levels or
    // accent change, and layoutContents when the strip may have moved, so frames in between reuse
    // the translated shapes.
    if (stripShapes_.empty()) {
        strip_->forEachShape([this, at = QPointF(strip_->pos())](const FillShape& shape) {
            stripShapes_.push_back(shape.translated(at));
        });
    }
    // One extra place for the play button's glow, which is added last and so drawn over the bars.
    frame.shapes.reserve(stripShapes_.size() + 1);
    frame.shapes.assign(stripShapes_.begin(), stripShapes_.end());
    frame.shapes.push_back(playButton_->glow().translated(playButton_->pos()));
    gpuFrame_->setFrame(std::move(frame));
    scene_->requestFrame();
}

void MiniView::buildTitle() {
    title_ = new TextLine(QStringLiteral("Live Mix"), systemFont(13, QFont::Medium), Theme::text, Qt::AlignLeft, this);
    status_ = new TextLine(QString(), systemFont(10.5), Theme::text3, Qt::AlignLeft, this);
}

void MiniView::buildWindowControls() {
    windowControls_ = new QWidget(this);
    // Symbol and help stay empty here, because refreshPin at the end of this method fills them
    // from the window's state.
    pinButton_ = new IconButton({QString(), kControlSymbolSize, kControlDiameter, false, accent_.a, QString()},
                                [this] { model_.window().setMiniOnTop(!model_.window().miniOnTop()); }, windowControls_);
    expandButton_ = new IconButton({QStringLiteral("arrow.up.left.and.arrow.down.right"), kControlSymbolSize,
                                    kControlDiameter, false, Theme::text, QStringLiteral("Expand (Ctrl+Shift+M)")},
                                   [this] { model_.window().toggleMode(); }, windowControls_);
    quitButton_ = new IconButton({QStringLiteral("xmark"), kControlSymbolSize, kControlDiameter, false, Theme::text,
                                  QStringLiteral("Quit Corvatune")},
                                 [] { QCoreApplication::quit(); }, windowControls_);
    // The buttons stand edge to edge, so three of 24 make a container 72 wide.
    const int diameter = static_cast<int>(kControlDiameter);
    int x = 0;
    for (IconButton* button : {pinButton_, expandButton_, quitButton_}) {
        button->setGeometry(x, 0, diameter, diameter);
        x += diameter;
    }
    windowControls_->resize(x, diameter);
    controlsOpacity_ = new QGraphicsOpacityEffect(windowControls_);
    controlsOpacity_->setOpacity(0);
    // The widget takes ownership of the effect; the stored pointer is only for changing the
    // opacity, and must not be deleted.
    windowControls_->setGraphicsEffect(controlsOpacity_);
    windowControls_->hide();  // invisible controls must not take clicks either
    // Needs pinButton_ to exist, and gives the right pin state before any change signal arrives.
    refreshPin();
}

void MiniView::buildControlRow() {
    playButton_ = new PlayPauseButton(model_.session().isPlaying(), accent_.a, kPlayDiameter, [this] { model_.session().togglePlayback(); }, this);
    figures_ = new MiniFigures(this);
    volumeSlider_ = new PremiumSlider(model_.music().volume(), {0.0, 1.0}, Qt::white, std::nullopt,
                                      [this](double volume) { model_.music().setVolume(volume); }, this);
}

void MiniView::connectModel() {
    connect(&model_.session(), &EngineSession::isPlayingChanged, playButton_, &PlayPauseButton::setPlaying);
    connect(&model_.window(), &WindowState::miniOnTopChanged, this, &MiniView::refreshPin);
    // The speaker symbol is painted by this view rather than by a child widget, so a volume change
    // has to repaint its rectangle as well as move the slider.
    connect(&model_.music(), &MusicControls::volumeChanged, this, [this](double volume) {
        volumeSlider_->setValue(volume);
        update(speakerRect());
    });
}

void MiniView::refreshPin() {
    const bool onTop = model_.window().miniOnTop();
    pinButton_->setSystemName(onTop ? QStringLiteral("pin.fill") : QStringLiteral("pin.slash"));
    pinButton_->setActive(onTop);
    pinButton_->setHelp(keepOnTopHelp(onTop, windowSystemKeepsOnTop()));
}

QString MiniView::speakerSymbol(double volume) {
    // Volumes under 0.01 count as muted: 0.005 shows the slashed speaker, 0.01 the one with a
    // wave.
    return volume < kQuietVolume ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.1.fill");
}

void MiniView::showFrame(const LiveSnapshot& snap, double time) {
    // The eased load moves the accent in small steps; whatever shows it repaints only when its
    // drawn colour changes, and a steady load costs nothing.
    const Theme::Accent accent = Theme::accent(snap.load);
    // Compared as 8-bit colours, so a change too small to alter a drawn channel does not count. It
    // must be worked out before accent_ is overwritten.
    const bool accentMoved = accent.a.rgba() != accent_.a.rgba() || accent.b.rgba() != accent_.b.rgba();
    accent_ = accent;
    // With a scene, the wash is drawn by the GPU and follows through refreshScene, so the widget
    // itself needs no repaint.
    if (accentMoved && scene_ == nullptr) update();
    artwork_->setFrame(snap, time, accent_);
    status_->setText(QString::fromStdString(nowPlayingStatus(model_.session().isPlaying(), model_.music().rootPC(), snap)));
    // The level history moves on about 22 times a second; repaint the strip only when it has.
    if (snap.levelHistory != stripHistory_ || accentMoved) {
        stripHistory_ = snap.levelHistory;
        strip_->setFrame(snap.levelHistory, accent_);
        stripShapes_.clear();
    }
    playButton_->setAccent(accent_.a);
    pinButton_->setTint(accent_.a);
    const MiniFigures::Texts texts{tempoFigure(model_.session().isPlaying(), snap.bpm), percentFigure(snap.metrics.cpu),
                                   percentFigure(snap.metrics.ramUsed)};
    // A new text can change the width of the figures, hence the layout. It runs before
    // refreshScene, so the scene sees the final positions.
    if (texts != figures_->texts()) {
        figures_->setTexts(texts);
        layoutContents();
    }
    hoverTicker_.poll();
    if (gpuFrame_ != nullptr) refreshScene();  // with the parts' frame
}

void MiniView::setHoverForced(bool forced) {
    hoverForced_ = forced;
    // Dropping the force falls back to the real pointer position, so the controls stay visible if
    // the pointer is over the view.
    setHovered(forced || underMouse());
}

double MiniView::hoverAmount() const { return std::clamp(hover_.value(FrameClock::now()), 0.0, 1.0); }

void MiniView::enterEvent(QEnterEvent* /*event*/) { setHovered(true); }

// Passes the forced state rather than false, so a forced hover survives the pointer leaving.
void MiniView::leaveEvent(QEvent* /*event*/) { setHovered(hoverForced_); }

void MiniView::setHovered(bool hovered) {
    // Repeated calls with the same state must not start the animation again from the current
    // moment.
    if (hovered == hovered_) return;
    hovered_ = hovered;
    hover_.animateTo(hovered ? 1.0 : 0.0, Animation::easeOut(kHoverSeconds), FrameClock::now());
    hoverTicker_.start();
}

bool MiniView::applyHover() {
    const double now = FrameClock::now();
    const double amount = std::clamp(hover_.value(now), 0.0, 1.0);
    artwork_->setHoverAmount(amount);
    controlsOpacity_->setOpacity(amount);
    // Visible from the first amount above zero, so the controls fade in, and hidden again only
    // once the fade out has reached zero.
    windowControls_->setVisible(amount > 0);
    layoutWindowControls(amount);
    // Tells the caller whether further steps are needed; the final values have been applied by the
    // time this is false.
    return hover_.isAnimating(now);
}

// Shared by paintBackground and the GPU scene, so both routes show the same wash. The accent's own
// alpha is replaced, whatever it was.
QGradientStops MiniView::washStops(const Theme::Accent& accent) {
    QColor a = accent.a;
    a.setAlphaF(0.26f);
    QColor b = accent.b;
    b.setAlphaF(0.08f);
    return {{0.0, a}, {0.5, b}, {1.0, Theme::black(0.22)}};
}

void MiniView::paintBackground(QPainter& painter, QSizeF size, const Theme::Accent& accent) {
    VisualEffectBackground::paint(painter, size, VisualEffectBackground::Material::hudWindow);
    QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
    gradient.setStops(washStops(accent));
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

// Repeats the arithmetic of layoutContents: the top equals its rowTop, and the right edge ends 6
// before the slider, which puts the left edge 74 from the padded right side. A change to the rows
// or the slider there must be made here too.
QRect MiniView::speakerRect() const {
    const int right = width() - kPadding;
    const int top = kPadding + kTitleRowHeight + kColumnSpacing + kStripHeight + kColumnSpacing;
    return {right - kSliderWidth - kVolumeSpacing - kSpeakerWidth, top, kSpeakerWidth, kControlRowHeight};
}

const QPixmap& MiniView::background() {
    const qreal ratio = devicePixelRatioF();
    // The cache is kept in device pixels, so 300 × 100 at a ratio of 1.5 gives a pixmap of 450 ×
    // 150. A change of size, ratio or drawn accent renders it again.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const bool sameAccent = backgroundAccent_.a.rgba() == accent_.a.rgba() && backgroundAccent_.b.rgba() == accent_.b.rgba();
    if (background_.size() == pixels && background_.devicePixelRatio() == ratio && sameAccent) return background_;
    background_ = QPixmap(pixels);
    background_.setDevicePixelRatio(ratio);
    backgroundAccent_ = accent_;
    QPainter painter(&background_);
    // A new pixmap starts with undefined contents, so the base colour covers it before the
    // material and wash are laid on top.
    painter.fillRect(rect(), Theme::bg);
    paintBackground(painter, QSizeF(size()), accent_);
    return background_;
}

void MiniView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (scene_ == nullptr) {  // else the GPU layer draws the background under the widgets
        const QPixmap& pixmap = background();
        const QRect area = event->rect();
        const qreal ratio = pixmap.devicePixelRatio();
        // Copies only the area being repainted. The source is in device pixels: an area at 10, 20
        // sized 30 × 40 reads from 20, 40 sized 60 × 80 at a ratio of 2.
        painter.drawPixmap(area, pixmap, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
    }
    // The artwork tile above repaints every frame, and the region under it with it: the symbol
    // is filled only when the repaint reaches it.
    if (!event->region().intersects(speakerRect())) return;
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, speakerSymbol(model_.music().volume()), QRectF(speakerRect()).center(), kSpeakerSymbolSize, Theme::text3,
                SymbolWeight::semibold);
}

void MiniView::resizeEvent(QResizeEvent* /*event*/) {
    // Must come before refreshScene, which reads the widgets' new positions.
    layoutContents();
    if (scene_ != nullptr) {
        scene_->setGeometry(rect());
        refreshScene();
    }
}

void MiniView::layoutContents() {
    artwork_->move(kPadding, kPadding);
    const int left = kPadding + static_cast<int>(MiniArtworkTile::kSide) + kSpacing;
    const int right = width() - kPadding;
    // A window narrower than the artwork and paddings would give a negative width, so it stops at
    // zero.
    const int columnWidth = std::max(0, right - left);

    const int titleWidth = std::min(title_->sizeHint().width(), columnWidth);
    const int titleHeight = title_->sizeHint().height();
    const int statusHeight = status_->sizeHint().height();
    // Both lines stand on one baseline at the bottom of the 16-point row.
    const int baseline = kPadding + kTitleRowHeight;
    // These fonts must match those in buildTitle, or the two lines no longer share a baseline.
    const QFontMetricsF titleMetrics(systemFont(13, QFont::Medium));
    const QFontMetricsF statusMetrics(systemFont(10.5));
    // The top is the baseline less the rounded ascent: an ascent of 12.4 puts the label 12 above
    // it.
    title_->setGeometry(left, baseline - static_cast<int>(std::lround(titleMetrics.ascent())), titleWidth, titleHeight);
    const int statusLeft = left + titleWidth + static_cast<int>(kTitleGap);
    // The status line gives way to the window controls at the right, and shrinks to nothing when a
    // long title takes the space.
    status_->setGeometry(statusLeft, baseline - static_cast<int>(std::lround(statusMetrics.ascent())),
                         std::max(0, right - kControlsClearance - statusLeft), statusHeight);

    const int stripTop = kPadding + kTitleRowHeight + kColumnSpacing;
    strip_->setGeometry(left, stripTop, columnWidth, kStripHeight);
    // The cached bars hold the strip's old position, so they have to be collected again.
    stripShapes_.clear();

    const int rowTop = stripTop + kStripHeight + kColumnSpacing;
    const int rowCentre = rowTop + kControlRowHeight / 2;
    const QSize play = playButton_->sizeHint();
    const int playMargin = static_cast<int>(playButton_->margin());
    // The button's widget is larger than its 28-point face by a margin, so it starts that much
    // further left to keep the face on the column's edge.
    playButton_->setGeometry(left - playMargin, rowCentre - play.height() / 2, play.width(), play.height());
    const int figuresLeft = left + static_cast<int>(kPlayDiameter) + kSpacing;
    // Rounded up, since a truncated width could cut off the last figure's edge.
    figures_->setGeometry(figuresLeft, rowTop, static_cast<int>(std::ceil(MiniFigures::widthFor(figures_->texts()))),
                          kControlRowHeight);
    volumeSlider_->setGeometry(right - kSliderWidth, rowCentre - PremiumSlider::kHeight / 2, kSliderWidth,
                               PremiumSlider::kHeight);
    // Uses the current hover amount, so a layout in the middle of a fade does not make the
    // controls jump.
    layoutWindowControls(hoverAmount());
}

void MiniView::layoutWindowControls(double amount) {
    const int right = width() - kPadding;
    const int titleCentre = kPadding + kTitleRowHeight / 2;
    // Hidden controls sit 3 higher and settle as they appear: the shift is -3 at amount 0, -1.5 at
    // 0.5 and 0 at 1, before rounding to whole units.
    const double shift = -kControlsHiddenShift * (1 - amount);
    windowControls_->move(right - windowControls_->width(),
                          static_cast<int>(std::lround(titleCentre - windowControls_->height() / 2.0 + shift)));
}

}  // namespace corvatune
