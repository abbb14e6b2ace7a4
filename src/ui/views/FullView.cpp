/*
 * Lays the panels out by hand and turns each live snapshot into one frame for them all. In
 * software mode the panels paint over a backdrop that this view paints. In GPU mode its own paint
 * event draws nothing; once every panel has taken the snapshot, their geometry and moving shapes
 * are collected into a scene frame and the surface is asked to draw it. The constructor picks the
 * mode, and the surface is given a callback that switches from GPU to software.
 */
#include "ui/views/FullView.h"
#include "model/FleetStatus.h"

#include <QEvent>
#include <QPainter>
#include <initializer_list>

#include "model/AppModel.h"
#include "sensing/CoreRoles.h"
#include "ui/gpu/RendererChoice.h"
#include "ui/gpu/SceneSurface.h"
#include "ui/views/FrameStatistics.h"
#include "ui/views/FullPlayerScene.h"
#include "ui/views/HeroCard.h"
#include "ui/views/PlayerBar.h"
#include "ui/views/PlayerFrameDriver.h"
#include "ui/views/PlayerTexts.h"
#include "ui/views/SequencerGridCanvas.h"
#include "ui/views/SequencerPanel.h"
#include "ui/views/SystemPanel.h"
#include "ui/views/TopBar.h"

namespace corvatune {
namespace {
constexpr double kSequencerRowHeight = 24;
constexpr double kSequencerRowGap = 5;
}  // namespace

FullView::FullView(AppModel& model, std::function<void(QPoint)> openMenu, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    background_.accent = Theme::accent(0);
    topBar_ = new TopBar(model, std::move(openMenu), this);
    hero_ = new HeroCard(model, this);
    system_ = new SystemPanel(this);
    // Needs system_ to exist, and is called once by hand because the signal reports later changes,
    // not the fleet that is already there.
    followFleet();
    connect(&model.connections(), &Connections::fleetChanged, this, &FullView::followFleet);
    sequencer_ = new SequencerPanel(model, kSequencerRowHeight, kSequencerRowGap, this);
    playerBar_ = new PlayerBar(model, this);
    for (GlassCard* card : std::initializer_list<GlassCard*>{hero_, system_, sequencer_, playerBar_}) {
        card->setGlassPaintedByParent(true);
    }
    // Both branches set switches on the top bar and all four cards, so they come after the last
    // panel is made.
    if (RendererChoice::current() == Renderer::gpu) {
        useGpu();
    } else {
        useSoftware();
    }
    FrameStatistics::setLayer(this, FrameLayer::background);
    FrameStatistics::setLayer(topBar_, FrameLayer::topBar);
    FrameStatistics::setLayer(hero_, FrameLayer::picture);
    FrameStatistics::setLayer(system_, FrameLayer::system);
    FrameStatistics::setLayer(sequencer_, FrameLayer::sequencer);
    FrameStatistics::setLayer(playerBar_, FrameLayer::playerBar);
    driver_ = new PlayerFrameDriver(model, this, [this](const LiveSnapshot& snap, double time) { showFrame(snap, time); });
}

void FullView::useGpu() {
    auto scene = std::make_unique<FullPlayerScene>();
    // The raw pointer is taken before the scene is moved into the surface; refreshScene uses it to
    // hand over frames.
    gpuFrame_ = scene.get();
    scene_ = SceneSurface::over(*this, std::move(scene), [this] { useSoftware(); });
    // The paint event leaves the view's pixels untouched in this mode, so the promise of opaque
    // painting has to be withdrawn. useSoftware makes it again.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    hero_->setPictureOnGpu(true);
    system_->setMovingShapesOnGpu(true);
    playerBar_->setMovingShapesOnGpu(true);
    sequencer_->setMovingShapesOnGpu(true);
    topBar_->setMarkOnGpu(true);
}

void FullView::useSoftware() {
    SceneSurface::dismiss(scene_);
    // showFrame picks its path by this pointer: null means repainting widgets instead of filling a
    // scene frame.
    gpuFrame_ = nullptr;
    setAttribute(Qt::WA_OpaquePaintEvent);
    hero_->setPictureOnGpu(false);
    system_->setMovingShapesOnGpu(false);
    playerBar_->setMovingShapesOnGpu(false);
    sequencer_->setMovingShapesOnGpu(false);
    topBar_->setMarkOnGpu(false);
    // The two cards repainted every frame start from what lies under them and are laid down opaque.
    const auto backdrop = [this]() -> const QImage& { return backdrop_.picture(*this, background_, devicePixelRatioF()); };
    // The source captures the view, not a copy of its inputs, so each call uses the background and
    // pixel ratio of that moment.
    hero_->setBackdropSource(backdrop);
    system_->setBackdropSource(backdrop);
    update();
}

void FullView::refreshScene() {
    FullPlayerScene::Frame frame;
    frame.background = background_;
    frame.cards = backdrop_.cards(*this, devicePixelRatioF());
    frame.hero = QRectF(hero_->geometry());
    frame.picture = picture_;
    frame.legend = hero_->legendDots();
    frame.system = QRectF(system_->geometry());
    frame.systemInputs = system_->inputs();
    addPanelShapes(frame.panelShapes);
    frame.thumbnail = playerBar_->thumbnailRect().translated(playerBar_->pos());
    const SequencerGridCanvas& grid = sequencer_->gridCanvas();
    const QPointF panel = sequencer_->pos();
    frame.sequencerGrid = QRectF(grid.gridGeometry()).translated(panel);
    // The canvas may reach beyond the panel while the panel's height changes. A canvas 200 high
    // placed at y = 40 in a panel 180 high shows 140, from 40 to 180, and that part is then moved
    // into the view's coordinates.
    frame.sequencerClip = QRectF(grid.geometry().intersected(sequencer_->rect())).translated(panel);
    frame.sequencer = grid.shown();
    gpuFrame_->setFrame(std::move(frame));
    scene_->requestFrame();
}

void FullView::addPanelShapes(std::vector<FillShape>& shapes) const {
    // Makes a sink for one panel: it keeps the panel's position by value and shifts each shape by
    // it before appending, so shapes from different panels end up in one coordinate system.
    const auto into = [&shapes](const QWidget* panel) {
        return [&shapes, at = panel->pos()](const FillShape& shape) { shapes.push_back(shape.translated(at)); };
    };
    playerBar_->forEachMovingShape(into(playerBar_));
    sequencer_->forEachMovingShape(into(sequencer_));
    TopBar::forEachMarkShape(QSizeF(topBar_->size()), background_.accent, into(topBar_));
}

// The system panel shows the fleet the music comes from, or this computer's cores.
void FullView::followFleet() {
    const FleetStatus* fleet = model_.connections().fleet();
    if (fleet == nullptr) return system_->setFleet({}, CoreRoles::detected());
    const auto show = [this, fleet] { system_->setFleet(fleet->voiceNames(), fleet->roles()); };
    // The panel is the receiver, so the connection ends when either the panel or this fleet is
    // destroyed.
    connect(fleet, &FleetStatus::changed, system_, show);
    show();
}

void FullView::showFrame(const LiveSnapshot& snap, double time) {
    const Theme::Accent accent = Theme::accent(snap.load);
    // Both are set before anything else, since the backdrop test below, the cards' backdrop source
    // and refreshScene read them.
    background_ = {accent, time, snap.flash[0]};
    picture_ = {snap, time, accent};
    if (gpuFrame_ == nullptr && !backdrop_.shows(background_)) {
        // Everything lies on the background, so only a visible change of it repaints the whole
        // window; otherwise each panel repaints just what moved in it.
        update();
    }
    topBar_->setAccent(accent);
    hero_->setFrame(snap, time, accent);
    const FleetStatus* fleet = model_.connections().fleet();
    // Uses the same choice of roles as followFleet, so the names match the cores the panel shows.
    const std::vector<std::string> noteNames =
        coreNoteNames(fleet ? fleet->roles() : CoreRoles::detected(), model_.music().rootPC(), model_.music().scale(),
                      snap.metrics.cores.size());
    system_->setFrame(snap, noteNames, accent);
    sequencer_->setFrame(snap, accent);
    playerBar_->setFrame(snap, accent, time);
    if (gpuFrame_ != nullptr) refreshScene();  // with the panels' moving parts of this frame
}

bool FullView::event(QEvent* event) {
    // The sequencer panel springs between its heights and asks for a new layout as it goes.
    if (event->type() == QEvent::LayoutRequest) layoutPanels();
    return QWidget::event(event);
}

void FullView::paintEvent(QPaintEvent* /*event*/) {
    if (scene_ != nullptr) return;  // the GPU layer draws the background under the panels
    QPainter painter(this);
    backdrop_.paint(painter, *this, background_);
}

void FullView::resizeEvent(QResizeEvent* /*event*/) { layoutPanels(); }

// Works inward from both ends: the top bar, player bar and sequencer take their heights first, and
// the row of hero and system panel gets what is left, never less than 0. A view 1200 wide gives a
// column of 1160 and a hero of 1160 - 14 - 318 = 828; the system panel starts at 862 and ends at
// 1180, leaving the same margin of 20.
void FullView::layoutPanels() {
    const int width = this->width() - 2 * kSideMargin;
    const int bottom = height() - kBottomMargin;
    topBar_->setGeometry(kSideMargin, 0, width, TopBar::kHeight);
    const int playerBarTop = bottom - PlayerBar::kHeight;
    playerBar_->setGeometry(kSideMargin, playerBarTop, width, PlayerBar::kHeight);
    const int sequencerHeight = sequencer_->sizeHint().height();
    const int sequencerTop = playerBarTop - kColumnSpacing - sequencerHeight;
    sequencer_->setGeometry(kSideMargin, sequencerTop, width, sequencerHeight);
    const int rowTop = TopBar::kHeight + kColumnSpacing;
    const int rowHeight = std::max(0, sequencerTop - kColumnSpacing - rowTop);
    const int heroWidth = std::max(0, width - kRowSpacing - kSystemPanelWidth);
    hero_->setGeometry(kSideMargin, rowTop, heroWidth, rowHeight);
    system_->setGeometry(kSideMargin + heroWidth + kRowSpacing, rowTop, kSystemPanelWidth, rowHeight);
    if (scene_ != nullptr) {
        scene_->setGeometry(rect());
        // The scene frame holds panel rectangles in the view's coordinates, so it is rebuilt after
        // the panels have moved, without waiting for the next snapshot.
        refreshScene();
    }
    update();
}

}  // namespace corvatune
