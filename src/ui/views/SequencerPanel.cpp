/*
 * Builds the step-sequencer card from child widgets and keeps them in step with the model and the
 * frame stream. Three inputs drive it: a control's callback writes to the model, the model's
 * change signals come back and update the widgets, and setFrame brings the live snapshot. Lane
 * visibility is held as one presence value per lane, from 0 to 1, which the row positions, the
 * fades, the card height and the button's place are all computed from, so they move together while
 * a ticker repeats the layout. The builders must run before the first layout, because the layout
 * reads the size hints of the widgets they create.
 */
#include "ui/views/SequencerPanel.h"

#include <QGraphicsOpacityEffect>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "model/AppModel.h"
#include "music/Music.h"
#include "music/Scale.h"
#include "ui/theme/FrameClock.h"
#include "ui/controls/MenuPill.h"
#include "ui/controls/PremiumSlider.h"
#include "ui/theme/Typography.h"
#include "ui/views/CardTint.h"
#include "ui/views/LaneDisclosure.h"
#include "ui/views/LaneLabel.h"
#include "ui/views/PadChip.h"
#include "ui/views/SequencerGridCanvas.h"
#include "ui/views/SequencerLanes.h"
#include "ui/views/TextLine.h"

namespace corvatune {
namespace {

constexpr int kTitleSpacing = 2;
constexpr int kSensitivitySpacing = 8;
// The ends of the slider's range, in the same unit that the model stores.
constexpr double kSensitivityLower = 0.5;
constexpr double kSensitivityUpper = 3.0;
constexpr int kMinimumWidth = 760;
// At or below this presence a lane's label is hidden outright instead of being painted almost
// transparent.
constexpr double kHiddenPresence = 0.01;

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The position in this list is the pitch class: the Key menu's index goes to setRootPC as it is,
// so the labels must keep the order of Music::noteNames.
QStringList noteLabels() {
    QStringList labels;
    for (const std::string_view name : Music::noteNames) labels << fromView(name);
    return labels;
}

// Same order as kAllScales, since the Scale menu's callback uses the picked index to look the
// scale up there.
QStringList scaleLabels() {
    QStringList labels;
    for (const Scale scale : kAllScales) labels << fromView(displayName(scale));
    return labels;
}

// The inverse of the lookup in the Scale menu's callback. A scale missing from kAllScales would
// give the array's size, one past the last menu entry.
int scaleIndex(Scale scale) {
    return static_cast<int>(std::find(kAllScales.begin(), kAllScales.end(), scale) - kAllScales.begin());
}

// Bars are counted from 0 and shown from 1, so bar 0 reads "Bar 1". The cast makes the argument
// match %lld whatever type std::int64_t is on the platform.
QString barLine(std::int64_t bar) {
    return QString::asprintf("Bar %lld \u00B7 sampled every 16th note", static_cast<long long>(bar + 1));
}

// One decimal and a multiplication sign: 1.5 reads "1.5×".
QString sensitivityLine(double sensitivity) { return QString::asprintf("%.1f\u00D7", sensitivity); }

// Rounds up so that a fractional lane height never loses its last partial pixel.
int ceilOf(double value) { return static_cast<int>(std::ceil(value)); }

}  // namespace

// The order matters. The disclosure button and every label must exist before layoutContents, which
// asks the button for its size hint and places the labels. padChipSize_ records the size the first
// layout uses, so setFrame can tell later whether the chip has changed.
SequencerPanel::SequencerPanel(AppModel& model, double rowHeight, double rowGap, QWidget* parent)
    : GlassCard(kCardRadius, Theme::accent(0.0).b, parent), model_(model), rowHeight_(rowHeight), rowGap_(rowGap),
      accent_(Theme::accent(0.0)) {
    // The fixed vertical policy makes sizeHint the card's height in a layout, which is how the
    // lane animation resizes it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    buildHeader();
    buildSensitivity();
    buildLanes();
    connectModel();
    disclosure_ = new LaneDisclosure(model_.window().showAllLanes(), this);
    disclosure_->setAction([this] { model_.window().setShowAllLanes(!model_.window().showAllLanes()); });
    padChipSize_ = padChip_->sizeHint();
    layoutContents();
}

void SequencerPanel::buildHeader() {
    title_ = new TextLine(QStringLiteral("Sequencer"), systemFont(15.0, QFont::DemiBold), Theme::text, Qt::AlignLeft, this);
    bar_ = new TextLine(barLine(0), systemFont(11.0, QFont::Medium), Theme::text3, Qt::AlignLeft, this);
    padChip_ = new PadChip(model_, this);
    keyPill_ = new MenuPill(QStringLiteral("Key"), noteLabels(), static_cast<int>(model_.music().rootPC()),
                            [this](int index) { model_.music().setRootPC(index); }, this);
    scalePill_ = new MenuPill(QStringLiteral("Scale"), scaleLabels(), scaleIndex(model_.music().scale()),
                              [this](int index) { model_.music().setScale(kAllScales[static_cast<std::size_t>(index)]); }, this);
}

// Title, slider and value sit in one plain widget at fixed places, so layoutHeader can move them
// as a single block. With a title w wide, the slider starts at w + 8, the value at w + 112, and
// the block is w + 142 wide.
void SequencerPanel::buildSensitivity() {
    sensitivity_ = new QWidget(this);
    sensitivity_->setToolTip(
        QStringLiteral("How strongly CPU load pushes the music. Raise it if your computer is quiet."));
    sensitivityTitle_ =
        new TextLine(QStringLiteral("Sensitivity"), systemFont(11.0, QFont::Medium), Theme::text3, Qt::AlignLeft, sensitivity_);
    sensitivitySlider_ = new PremiumSlider(model_.music().sensitivity(), {kSensitivityLower, kSensitivityUpper}, accent_.a,
                                           accent_.b, [this](double value) { model_.music().setSensitivity(value); }, sensitivity_);
    sensitivityValue_ = new TextLine(sensitivityLine(model_.music().sensitivity()), systemFont(11.0, QFont::Medium), Theme::text2,
                                     Qt::AlignLeft, sensitivity_);
    const int titleWidth = sensitivityTitle_->sizeHint().width();
    const int height = PremiumSlider::kHeight;
    sensitivityTitle_->setGeometry(0, 0, titleWidth, height);
    sensitivitySlider_->setGeometry(titleWidth + kSensitivitySpacing, 0, kSliderWidth, height);
    // QRect::right() is the last pixel inside the rectangle, so the + 1 gives the first free one.
    // The value's fixed width keeps the block the same size whatever number it shows.
    sensitivityValue_->setGeometry(sensitivitySlider_->geometry().right() + 1 + kSensitivitySpacing, 0,
                                   kSensitivityValueWidth, height);
    // layoutHeader and headerHeight read this size directly: the widget has no layout that could
    // supply a size hint.
    sensitivity_->resize(sensitivityValue_->geometry().right() + 1, height);
}

// Makes a label for every lane, also those that start hidden, so that showing them later only
// changes their presence. setFrame and forEachMovingShape go through labels_ without a null check
// and count on each slot being filled here.
void SequencerPanel::buildLanes() {
    const bool showAll = model_.window().showAllLanes();
    for (const Instrument lane : visibleLanes(true)) {
        const auto index = static_cast<std::size_t>(rawValue(lane));
        labels_[index] = new LaneLabel(model_, lane, rowHeight_, this);
        const auto shown = visibleLanes(showAll);
        // Set, not animated: the card opens already settled.
        presence_[index].set(std::find(shown.begin(), shown.end(), lane) != shown.end() ? 1.0 : 0.0);
    }
    grid_ = new SequencerGridCanvas(rowHeight_, rowGap_, this);
    grid_->setLanes(visibleLanes(showAll));
    grid_->setPlaying(model_.session().isPlaying());
    grid_->setMuted(model_.music().muted());
}

// The signals are the way back from the model, so a change made elsewhere shows here too. The
// lambdas have the panel as their context object and are disconnected when it is destroyed.
void SequencerPanel::connectModel() {
    connect(&model_.session(), &EngineSession::isPlayingChanged, this, [this](bool playing) { grid_->setPlaying(playing); });
    connect(&model_.music(), &MusicControls::mutedChanged, this, [this] { grid_->setMuted(model_.music().muted()); });
    connect(&model_.music(), &MusicControls::rootPCChanged, this, [this](qint64 root) {
        keyPill_->setSelection(static_cast<int>(root));
        // Another note name can change the pill's width, and the pills to its left are placed from
        // it.
        layoutHeader();
    });
    connect(&model_.music(), &MusicControls::scaleChanged, this, [this] {
        scalePill_->setSelection(scaleIndex(model_.music().scale()));
        layoutHeader();
    });
    connect(&model_.music(), &MusicControls::sensitivityChanged, this, &SequencerPanel::sensitivityChanged);
    connect(&model_.window(), &WindowState::showAllLanesChanged, this, &SequencerPanel::showAllLanesChanged);
}

void SequencerPanel::sensitivityChanged() {
    sensitivitySlider_->setValue(model_.music().sensitivity());
    sensitivityValue_->setText(sensitivityLine(model_.music().sensitivity()));
}

// Switches each widget that paints moving shapes. It goes with forEachMovingShape, which hands out
// those same label, chip and slider shapes for drawing elsewhere.
void SequencerPanel::setMovingShapesOnGpu(bool onGpu) {
    grid_->setDrawnElsewhere(onGpu);
    padChip_->setShapesElsewhere(onGpu);
    sensitivitySlider_->setDrawnElsewhere(onGpu);
    for (LaneLabel* label : labels_) label->setDotElsewhere(onGpu);
}

// A lane coming or going fades through an opacity effect: its dot fades with it.
void SequencerPanel::forEachMovingShape(const FillShapeSink& shape) const {
    // The chip is a direct child, so its position is already in panel coordinates. The slider sits
    // inside sensitivity_ and needs mapTo to add both offsets.
    const QPointF chip = padChip_->pos();
    padChip_->forEachShape([&](const FillShape& each) { shape(each.translated(chip)); });
    const QPointF slider = sensitivitySlider_->mapTo(this, QPoint(0, 0));
    sensitivitySlider_->forEachShape([&](const FillShape& each) { shape(each.translated(slider)); });
    for (const LaneLabel* label : labels_) {
        if (label->isHidden()) continue;
        const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(label->graphicsEffect());
        const double opacity = effect != nullptr ? effect->opacity() : 1.0;
        const QPointF at = label->pos();
        label->forEachDotShape([&](const FillShape& each) {
            // The effect acts only on what the widget paints itself, so its opacity is multiplied
            // into both colours here: an alpha of 0.8 at opacity 0.5 becomes 0.4.
            FillShape faded = each.translated(at);
            faded.first.setAlphaF(static_cast<float>(faded.first.alphaF() * opacity));
            faded.second.setAlphaF(static_cast<float>(faded.second.alphaF() * opacity));
            shape(faded);
        });
    }
}

// Runs once per frame, so the costlier steps, laying out the header, tinting the slider and
// restyling the card, are taken only on a change.
void SequencerPanel::setFrame(const LiveSnapshot& snap, const Theme::Accent& accent) {
    bar_->setText(barLine(snap.bar));
    padChip_->setFrame(snap.flash[static_cast<std::size_t>(rawValue(Instrument::pad))], QString::fromStdString(snap.chord));
    // Checked after the chip has its new chord, whose text may need another width.
    if (padChip_->sizeHint() != padChipSize_) {
        padChipSize_ = padChip_->sizeHint();
        layoutHeader();
    }
    for (LaneLabel* label : labels_) label->setFlash(snap.flash[static_cast<std::size_t>(rawValue(label->instrument()))]);
    grid_->setGrid(snap.grid, snap.step);
    if (accent.a != accent_.a || accent.b != accent_.b) sensitivitySlider_->setTint(accent.a, accent.b);
    // Compared with the card's own tint and not with accent_, which moves on every frame: a slow
    // drift adds up until it shows, and only then is the card restyled.
    if (cardTintVisiblyDiffers(tint(), accent.b)) setStyle(kCardRadius, accent.b);
    accent_ = accent;
    lanesTicker_.poll();  // keeps laying out while the lanes move, even where no frames tick
}

// Sends each lane's presence towards its new end, all from one start time so the rows move
// together. The grid and the button switch to the new state at once; only the labels, the height
// and the button's position follow the spring.
void SequencerPanel::showAllLanesChanged() {
    const bool showAll = model_.window().showAllLanes();
    const auto shown = visibleLanes(showAll);
    const double now = FrameClock::now();
    for (const Instrument lane : visibleLanes(true)) {
        const bool visible = std::find(shown.begin(), shown.end(), lane) != shown.end();
        presence_[static_cast<std::size_t>(rawValue(lane))].animateTo(visible ? 1.0 : 0.0, Theme::spring, now);
    }
    grid_->setLanes(shown);
    disclosure_->setShowingAll(showAll);
    lanesTicker_.start();
}

// The ticker's step: true asks for another one. updateGeometry tells the parent's layout that
// sizeHint has changed, without which the card would keep its old height while the rows move.
bool SequencerPanel::animateLanes() {
    layoutContents();
    updateGeometry();
    return lanesAnimating(FrameClock::now());
}

bool SequencerPanel::lanesAnimating(double now) const {
    return std::any_of(presence_.begin(), presence_.end(), [now](const AnimatedValue& p) { return p.isAnimating(now); });
}

// Each lane counts for its share of a row and a gap, and the gap after the last row is taken off.
// With rows of 24 and gaps of 5, three lanes give 3 × 29 − 5 = 82, and two more at half presence
// give 111. With no lane present the sum would be −5, hence the lower limit of 0.
double SequencerPanel::lanesHeightAt(double now) const {
    double height = 0.0;
    for (const AnimatedValue& presence : presence_) height += presence.value(now) * (rowHeight_ + rowGap_);
    return std::max(height - rowGap_, 0.0);
}

int SequencerPanel::headerHeight() const {
    const int titleBlock = title_->sizeHint().height() + kTitleSpacing + bar_->sizeHint().height();
    return std::max({titleBlock, padChip_->sizeHint().height(), keyPill_->sizeHint().height(),
                     scalePill_->sizeHint().height(), sensitivity_->height()});
}

// The same sum as sizeHint, but from a lane count instead of the moving presences, so a caller can
// learn the final height before the spring gets there.
int SequencerPanel::heightFor(int laneCount) const {
    return kPadding + headerHeight() + kSpacing + ceilOf(laneBlockHeight(laneCount, rowHeight_, rowGap_)) + kSpacing +
           disclosure_->sizeHint().height() + kPadding;
}

// Follows the animation as it stands now. With three settled lanes at the default sizes it is 138
// plus the header's and the button's heights: 16 + 12 + 82 + 12 + 16.
QSize SequencerPanel::sizeHint() const {
    const double lanes = lanesHeightAt(FrameClock::now());
    return {kMinimumWidth, kPadding + headerHeight() + kSpacing + ceilOf(lanes) + kSpacing +
                               disclosure_->sizeHint().height() + kPadding};
}

QSize SequencerPanel::minimumSizeHint() const { return {kMinimumWidth, sizeHint().height()}; }

void SequencerPanel::resizeEvent(QResizeEvent* event) {
    GlassCard::resizeEvent(event);
    layoutContents();
}

// One time is used for both labels and button, so the button stays right under the last row. The
// vertical sums must match those in sizeHint, or the bottom padding would be wrong.
void SequencerPanel::layoutContents() {
    const double now = FrameClock::now();
    layoutHeader();
    const int lanesTop = kPadding + headerHeight() + kSpacing;
    layoutLanes(lanesTop, now);
    const int disclosureTop = lanesTop + ceilOf(lanesHeightAt(now)) + kSpacing;
    disclosure_->setGeometry(QRect(QPoint(kPadding, disclosureTop), disclosure_->sizeHint()));
}

// Centres everything on the header's middle line, then fills the right side from the edge inwards.
// In a card 760 wide, the first widget ends at 744; if it is 100 wide it starts at 644, and the
// next one ends at 632.
void SequencerPanel::layoutHeader() {
    const int height = headerHeight();
    const int middle = kPadding + height / 2;
    const auto place = [middle](QWidget* widget, int x, QSize size) {
        widget->setGeometry(x, middle - size.height() / 2, size.width(), size.height());
    };
    const int titleBlock = title_->sizeHint().height() + kTitleSpacing + bar_->sizeHint().height();
    const int titleTop = middle - titleBlock / 2;
    // At least 1, so a very narrow card does not give the texts a negative width.
    const int leftWidth = std::max(width() / 2 - kPadding, 1);
    title_->setGeometry(kPadding, titleTop, leftWidth, title_->sizeHint().height());
    bar_->setGeometry(kPadding, title_->geometry().bottom() + 1 + kTitleSpacing, leftWidth, bar_->sizeHint().height());

    int right = width() - kPadding;
    const auto placeFromRight = [&](QWidget* widget, QSize size) {
        right -= size.width();
        place(widget, right, size);
        right -= kSpacing;
    };
    // The order of these calls is the order on screen from right to left.
    placeFromRight(sensitivity_, sensitivity_->size());
    placeFromRight(scalePill_, scalePill_->sizeHint());
    placeFromRight(keyPill_, keyPill_->sizeHint());
    placeFromRight(padChip_, padChip_->sizeHint());
}

void SequencerPanel::layoutLanes(int top, double now) {
    double y = top;
    for (const Instrument lane : visibleLanes(true)) {
        LaneLabel* label = labels_[static_cast<std::size_t>(rawValue(lane))];
        const double presence = presence_[static_cast<std::size_t>(rawValue(lane))].value(now);
        // A lane coming or going slides from the top of its slot while it fades.
        const int slotTop = static_cast<int>(std::lround(y - (1.0 - presence) * rowHeight_));
        label->setLaneGeometry(QRect(kPadding, slotTop, kLabelColumnWidth, static_cast<int>(rowHeight_)));
        label->setVisible(presence > kHiddenPresence);
        // The opacity effect exists only during a fade. Setting a null effect makes Qt delete the
        // old one, so a settled label paints directly again.
        if (presence > kHiddenPresence && presence < 1.0) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
            if (effect == nullptr) label->setGraphicsEffect(effect = new QGraphicsOpacityEffect(label));
            effect->setOpacity(presence);
        } else if (label->graphicsEffect() != nullptr) {
            label->setGraphicsEffect(nullptr);
        }
        y += presence * (rowHeight_ + rowGap_);
    }
    const int gridLeft = kPadding + kLabelColumnWidth + kColumnGap;
    // The grid takes the height of the lanes it was told to draw, not of the moving rows, matching
    // the setLanes call in showAllLanesChanged.
    const int laneCount = static_cast<int>(visibleLanes(model_.window().showAllLanes()).size());
    grid_->setGridGeometry(QRect(gridLeft, top, std::max(width() - kPadding - gridLeft, 0),
                                 ceilOf(laneBlockHeight(laneCount, rowHeight_, rowGap_))));
}

QString SequencerPanel::barText() const { return bar_->text(); }

QString SequencerPanel::sensitivityText() const { return sensitivityValue_->text(); }

std::vector<Instrument> SequencerPanel::shownLanes() const {
    std::vector<Instrument> lanes;
    for (const Instrument lane : visibleLanes(true)) {
        // isHidden is about the label's own flag, so the answer holds even while the panel itself
        // is not on screen.
        if (!labels_[static_cast<std::size_t>(rawValue(lane))]->isHidden()) lanes.push_back(lane);
    }
    return lanes;
}

LaneLabel& SequencerPanel::laneLabel(Instrument lane) const {
    // at() throws std::out_of_range for a lane outside the array.
    return *labels_.at(static_cast<std::size_t>(rawValue(lane)));
}

}  // namespace corvatune
