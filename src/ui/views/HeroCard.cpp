/*
 * Paints one card from a live picture, a title, a legend, the tempo and two hints. setFrame stores
 * the snapshot and eases the hints; paintEvent gathers everything for one moment into an Inputs
 * value and gives it to the static paint, which stacks the layers. When the scene draws the
 * picture and dots, setFrame compares tempo, label colours and hint opacities with those last
 * noted and repaints just what changed. The title block is kept in an image, which refreshTitle
 * and a resize throw away.
 */
#include "ui/views/HeroCard.h"
#include "model/FleetStatus.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "model/AppModel.h"
#include "music/Instrument.h"
#include "ui/theme/FrameClock.h"
#include "ui/theme/Shapes.h"
#include "ui/theme/SymbolPainter.h"
#include "ui/theme/Typography.h"
#include "ui/views/CardTint.h"
#include "ui/views/InstrumentColors.h"
#include "ui/views/PreparedText.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {
namespace {

constexpr double kTitleLeft = 26;
constexpr double kTitleTop = 24;
constexpr double kTitleSpacing = 8;
constexpr double kLegendTopPadding = 2;
constexpr double kLegendSpacing = 14;
constexpr double kLegendDot = 6;
constexpr double kLegendDotGap = 5;
constexpr double kTempoRight = 26;
constexpr double kTempoTop = 20;
constexpr double kTempoLineOverlap = 2;
// A share of the card's height, unlike the distances around it.
constexpr double kShadeReach = 0.42;
constexpr double kHintBottom = 46;
constexpr double kHintPaddingX = 14;
constexpr double kHintPaddingY = 8;
constexpr double kHintSpacing = 8;
constexpr double kHintSymbolSize = 10;
constexpr double kHintFillOpacity = 0.12;
constexpr double kHintBorderWidth = 0.5;
constexpr double kPlayHintSeconds = 0.35;
constexpr double kIdleHintSeconds = 0.6;

const QString kTitle = QStringLiteral("Live Mix");
const QString kBpm = QStringLiteral("BPM");
const QString kPlayHint = QStringLiteral("Press Space to drop the beat");
const QString kIdleHint =
    QStringLiteral("Your computer is idle, so the mix is resting. It comes back when something gets busy.");

QFont titleFont() { return systemFont(30, QFont::Bold); }
QFont subtitleFont() { return systemFont(13); }
QFont legendFont() { return systemFont(11, QFont::Medium); }
QFont hintFont() { return systemFont(12, QFont::Medium); }

// The system font's digits share one width, so the number does not jitter as it changes.
QFont tempoFont() { return systemFont(46, QFont::DemiBold); }

QFont bpmFont() {
    QFont font = systemFont(11, QFont::DemiBold);
    // This spacing and the shift of 1 in paintTempo belong together: change both or the word no
    // longer ends at the margin.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

// Adds up the same stack that paintTitleBlock draws, so a change to the title's or subtitle's font
// or spacing moves the legend along with it.
double legendTop() {
    return kTitleTop + QFontMetricsF(titleFont()).height() + kTitleSpacing + QFontMetricsF(subtitleFont()).height() +
           kTitleSpacing + kLegendTopPadding;
}

double legendRowHeight() { return std::max(kLegendDot, QFontMetricsF(legendFont()).height()); }

QString labelOf(std::size_t index) {
    const std::string_view text = label(kAllInstruments[index]);
    // A string_view need not end in a zero byte, so the length is passed with the pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor withOpacity(QColor color, double opacity) {
    // Scales the alpha the colour already has instead of replacing it: 0.8 at opacity 0.5 becomes
    // 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return color;
}

void paintTitleBlock(QPainter& painter, QSizeF size, const QString& subtitle) {
    // The gradient ends at the same height as the filled rectangle, so the shade has faded to
    // nothing at its lower edge.
    QLinearGradient shade(QPointF(size.width() / 2, 0), QPointF(size.width() / 2, size.height() * kShadeReach));
    shade.setColorAt(0, Theme::black(0.5));
    shade.setColorAt(1, Theme::black(0));
    painter.fillRect(QRectF(0, 0, size.width(), size.height() * kShadeReach), shade);

    const QFontMetricsF titleMetrics(titleFont());
    painter.setFont(titleFont());
    painter.setPen(Theme::text);
    // drawText takes the baseline, so the font's ascent is added to the wanted top edge.
    painter.drawText(QPointF(kTitleLeft, kTitleTop + titleMetrics.ascent()), kTitle);
    const double subtitleTop = kTitleTop + titleMetrics.height() + kTitleSpacing;
    painter.setFont(subtitleFont());
    painter.setPen(Theme::text2);
    painter.drawText(QPointF(kTitleLeft, subtitleTop + QFontMetricsF(subtitleFont()).ascent()), subtitle);
}

/// The title cache covers the shade and the text above the legend.
QSize titleCacheSize(QSizeF size) {
    // On a low card the shade is shorter than the text, so the larger of the two counts; otherwise
    // the subtitle would be cut off. Rounding up keeps a partly covered last pixel.
    const double height = std::max(size.height() * kShadeReach, legendTop());
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(height))};
}

void paintTitleCached(QPainter& painter, QSizeF size, const QString& subtitle, QImage& cache) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize logical = titleCacheSize(size);
    // Size and pixel ratio are checked here, but the subtitle is not: whoever changes it must
    // empty the cache, as refreshTitle does. At ratio 2, a logical 800 x 168 is kept as 1600 x 336
    // pixels.
    if (cache.isNull() || cache.size() != logical * ratio) {
        cache = QImage(logical * ratio, QImage::Format_ARGB32_Premultiplied);
        cache.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, and the text and shade are blended over them, so it
        // must be cleared first.
        cache.fill(Qt::transparent);
        QPainter cachePainter(&cache);
        cachePainter.setRenderHint(QPainter::Antialiasing);
        cachePainter.setRenderHint(QPainter::TextAntialiasing);
        // The shade reaches the card's top corners: it keeps to the rounded shape like the picture.
        cachePainter.setClipPath(roundedRect(QRectF(QPointF(0, 0), size), HeroCard::kRadius));
        paintTitleBlock(cachePainter, size, subtitle);
    }
    painter.drawImage(QPointF(0, 0), cache);
}

QColor legendDotColor(std::size_t index, const LegendEntryStyle& style) {
    return withOpacity(instrumentColor(kAllInstruments[index]), style.dotOpacity);
}

void paintLegend(QPainter& painter, const HeroCard::Inputs& inputs) {
    const QFontMetricsF metrics(legendFont());
    const double rowCentre = legendTop() + legendRowHeight() / 2;
    painter.setFont(legendFont());
    for (std::size_t i = 0; i < inputs.legend.size(); ++i) {
        const QPointF dot = HeroCard::legendDotCentre(i);
        // When the picture is drawn elsewhere, the dots come from legendDots instead; painting
        // them here too would lay translucent dots over each other.
        if (!inputs.pictureElsewhere) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(legendDotColor(i, inputs.legend[i]));
            painter.drawEllipse(dot, kLegendDot / 2, kLegendDot / 2);
        }
        // Centres the letters on the dots. With ascent 11 and descent 3 the baseline lies 4 below
        // the centre, so the text reaches from 7 above it to 7 below.
        const double baseline = rowCentre + (metrics.ascent() - metrics.descent()) / 2;
        // Laid out once: shaping the labels again on every frame cost more than drawing them.
        PreparedText::drawOnBaseline(painter, QPointF(dot.x() + kLegendDot / 2 + kLegendDotGap, baseline), labelOf(i),
                                     legendFont(), inputs.legend[i].labelColor);
    }
}

void paintTempo(QPainter& painter, QSizeF size, const QString& tempo) {
    const QRectF number = HeroCard::tempoRect(size);
    PreparedText::draw(painter, number, Qt::AlignRight, tempo, tempoFont(), Theme::text);
    const QFontMetricsF bpmMetrics(bpmFont());
    // Starts 2 above the bottom of the number's rectangle to close up the two lines, and shares
    // its right edge.
    const QRectF bpm(0, number.bottom() - kTempoLineOverlap, size.width() - kTempoRight, bpmMetrics.height());
    // The tracking adds space after the last letter too; shift it out so the word ends flush.
    PreparedText::draw(painter, bpm.translated(1, 0), Qt::AlignRight, kBpm, bpmFont(), Theme::text3);
}

void paintHint(QPainter& painter, QSizeF size, const QString& symbol, const QString& text, double opacity) {
    if (opacity <= 0.001) return;
    const QFontMetricsF metrics(hintFont());
    // Limits the text so the pill is never wider than a card that has room for its padding and
    // symbol. At 400 wide the text gets at most 400 - 28 - 10 - 8 = 354, and the pill is then
    // exactly 400; longer text is elided.
    const double textWidth = std::min(metrics.horizontalAdvance(text),
                                      std::max(0.0, size.width() - 2 * kHintPaddingX - kHintSymbolSize - kHintSpacing));
    const double height = std::max(kHintSymbolSize, metrics.height()) + 2 * kHintPaddingY;
    const double width = 2 * kHintPaddingX + kHintSymbolSize + kHintSpacing + textWidth;
    const QRectF pill((size.width() - width) / 2, size.height() - kHintBottom - height, width, height);

    painter.save();
    painter.setOpacity(opacity);
    painter.fillPath(capsule(pill), Theme::white(kHintFillOpacity));
    // A stroke lies half on each side of its path, so moving the path in by half the border width
    // keeps the border within the filled pill.
    const double inset = kHintBorderWidth / 2;
    painter.setPen(QPen(Theme::white(kHintFillOpacity), kHintBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule(pill.adjusted(inset, inset, -inset, -inset)));
    const double symbolX = pill.left() + kHintPaddingX + kHintSymbolSize / 2;
    paintSymbol(painter, symbol, QPointF(symbolX, pill.center().y()), kHintSymbolSize, Theme::text, SymbolWeight::bold);
    painter.setFont(hintFont());
    painter.setPen(Theme::text);
    const QRectF textRect(symbolX + kHintSymbolSize / 2 + kHintSpacing, pill.top(), textWidth, pill.height());
    // The extra half point keeps rounding from eliding a text that just fits its own measured
    // width.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, textWidth + 0.5));
    painter.restore();
}

}  // namespace

HeroCard::HeroCard(AppModel& model, QWidget* parent)
    : GlassCard(kRadius, Theme::accent(0).a, parent), model_(model), accent_(Theme::accent(0)),
      hintsPlaying_(model.session().isPlaying()) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Sets the opacities directly rather than easing to them, so a new card shows the right hint
    // from its first paint.
    const HintOpacities hints = hintOpacities(hintsPlaying_, false);
    playHint_.set(hints.play);
    idleHint_.set(hints.idle);
    refreshTitle();
    connect(&model_.music(), &MusicControls::rootPCChanged, this, &HeroCard::refreshTitle);
    connect(&model_.music(), &MusicControls::scaleChanged, this, &HeroCard::refreshTitle);
    followFleet();
    connect(&model_.connections(), &Connections::fleetChanged, this, &HeroCard::followFleet);
    connect(&model_.music(), &MusicControls::mutedChanged, this, qOverload<>(&QWidget::update));
    connect(&model_.session(), &EngineSession::isPlayingChanged, this, [this] {
        refreshHints(FrameClock::now());
        update();
    });
}

void HeroCard::setFrame(const LiveSnapshot& snap, double time, const Theme::Accent& accent) {
    snap_ = snap;
    time_ = time;
    accent_ = accent;
    // The accent follows the load from frame to frame; restyling the glass waits until the tint
    // has visibly moved.
    if (cardTintVisiblyDiffers(tint(), accent.a)) setStyle(kRadius, accent.a);
    const double now = FrameClock::now();
    // Must come before overlayAt: it may start an animation at this same moment, and the overlay
    // reads the hints' values from it.
    refreshHints(now);
    // In software mode the picture moves with each frame, so the whole card is repainted. With the
    // picture on the GPU, the rest of this method finds out whether the overlay needs paint at
    // all.
    if (!pictureOnGpu_) return update();
    const Overlay overlay = overlayAt(now);
    if (overlay == paintedOverlay_) return;
    // The labels brighten with every hit: then only their row is painted again and uploaded.
    Overlay labelsAside = overlay;
    // Borrowing the old label colours leaves tempo and hints as the only possible differences. If
    // the two are then equal, just the labels have changed.
    labelsAside.labels = paintedOverlay_.labels;
    const bool onlyLabels = labelsAside == paintedOverlay_;
    paintedOverlay_ = overlay;
    if (onlyLabels) return update(legendRow());
    update();
}

QRect HeroCard::legendRow() const {
    constexpr int kInk = 2;  // the anti-aliased pixels of the dots' and letters' edges
    const double top = legendTop();
    return QRectF(0, top, width(), legendRowHeight()).toAlignedRect().adjusted(0, -kInk, 0, kInk);
}

void HeroCard::setPictureOnGpu(bool onGpu) {
    if (onGpu == pictureOnGpu_) return;
    pictureOnGpu_ = onGpu;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Forgets what was noted in the other mode, so the next frame is not compared with an overlay
    // from before the switch.
    paintedOverlay_ = {};
    update();
}

HeroCard::Overlay HeroCard::overlayAt(double now) const {
    const Inputs inputs = inputsAt(now);
    Overlay overlay{inputs.tempo, {}, inputs.hints};
    // Compared as 8-bit colours, so a change too small to alter the packed value causes no
    // repaint.
    for (std::size_t i = 0; i < inputs.legend.size(); ++i) overlay.labels[i] = inputs.legend[i].labelColor.rgba();
    return overlay;
}

std::array<HeroCard::LegendDot, LiveSnapshot::kInstrumentCount> HeroCard::legendDots() const {
    std::array<LegendDot, LiveSnapshot::kInstrumentCount> dots{};
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Takes the same style, centre and colour helpers as the painted legend, so the scene's
        // dots line up with the labels. The flashes come from the stored snapshot: call setFrame
        // for the frame first.
        const LegendEntryStyle style = legendEntryStyle(model_.music().muted().contains(kAllInstruments[i]), snap_.flash[i]);
        dots[i] = {legendDotCentre(i), kLegendDot / 2, legendDotColor(i, style)};
    }
    return dots;
}

void HeroCard::followFleet() {
    // Each fleet has its own changed signal, so a new fleet needs a new connection; the title is
    // then refreshed even when there is no fleet.
    if (const FleetStatus* fleet = model_.connections().fleet()) connect(fleet, &FleetStatus::changed, this, &HeroCard::refreshTitle);
    refreshTitle();
}

void HeroCard::refreshTitle() {
    QString fleet;
    if (const FleetStatus* status = model_.connections().fleet()) {
        // An error takes the place of the machine count. Without a fleet the text stays empty.
        fleet = !status->error().isEmpty() ? status->error()
                                           : QStringLiteral("generated from %1 machines").arg(status->machineCount());
    }
    const QString subtitle = heroSubtitle(model_.music().rootPC(), model_.music().scale(), fleet);
    // Fleet changes that leave the text as it was keep the cached title and cost no repaint.
    if (subtitle == subtitle_) return;
    subtitle_ = subtitle;
    titleCache_ = QImage();
    update();
}

void HeroCard::refreshHints(double now) {
    const bool playing = model_.session().isPlaying();
    const bool idle = snap_.idle;
    // A change of playing comes first and steers both hints over 0.35 s, taking the current idle
    // state into account. A change of idle alone moves just the idle hint, over 0.6 s.
    if (playing != hintsPlaying_) {
        const Animation ease = Animation::easeInOut(kPlayHintSeconds);
        const HintOpacities target = hintOpacities(playing, idle);
        playHint_.animateTo(target.play, ease, now);
        idleHint_.animateTo(target.idle, ease, now);
    } else if (idle != hintsIdle_) {
        idleHint_.animateTo(hintOpacities(playing, idle).idle, Animation::easeInOut(kIdleHintSeconds), now);
    }
    // Remembered so that the next call sees only a change; otherwise each frame would start the
    // easing again.
    hintsPlaying_ = playing;
    hintsIdle_ = idle;
    if (hintsAnimating(now)) FrameClock::of(this).requestFrame(this);
}

bool HeroCard::hintsAnimating(double now) const { return playHint_.isAnimating(now) || idleHint_.isAnimating(now); }

HeroCard::Inputs HeroCard::inputsAt(double now) const {
    Inputs inputs;
    inputs.snap = snap_;
    inputs.time = time_;
    inputs.accent = accent_;
    inputs.subtitle = subtitle_;
    inputs.tempo = tempoFigure(model_.session().isPlaying(), snap_.bpm);
    for (std::size_t i = 0; i < inputs.legend.size(); ++i) {
        inputs.legend[i] = legendEntryStyle(model_.music().muted().contains(kAllInstruments[i]), snap_.flash[i]);
    }
    // Both hints are sampled at the caller's time, so one paint cannot mix two moments of an
    // animation.
    inputs.hints = {playHint_.value(now), idleHint_.value(now)};
    inputs.pictureElsewhere = pictureOnGpu_;
    return inputs;
}

// The legend's places depend only on the program's own fonts: measured once, as the scene asks
// for every dot on every frame.
QPointF HeroCard::legendDotCentre(std::size_t instrumentIndex) {
    static const auto centres = [] {
        std::array<QPointF, LiveSnapshot::kInstrumentCount> at;
        const QFontMetricsF metrics(legendFont());
        double x = kTitleLeft;
        for (std::size_t i = 0; i < at.size(); ++i) {
            at[i] = {x + kLegendDot / 2, legendTop() + legendRowHeight() / 2};
            // Each step is dot, gap, label and spacing. The first centre is at 26 + 3 = 29; after
            // a label 30 wide the next dot starts at 26 + 6 + 5 + 30 + 14 = 81 and is centred at
            // 84.
            x += kLegendDot + kLegendDotGap + metrics.horizontalAdvance(labelOf(i)) + kLegendSpacing;
        }
        return at;
    }();
    // at() checks the index and throws when it is beyond the last instrument.
    return centres.at(instrumentIndex);
}

QRectF HeroCard::tempoRect(QSizeF size) {
    const double height = QFontMetricsF(tempoFont()).height();
    // Begins at the card's left edge and ends 26 before its right edge, so right-aligned text of
    // any length ends at the same place.
    return {0, kTempoTop, size.width() - kTempoRight, height};
}

void HeroCard::paint(QPainter& painter, QSizeF size, const Inputs& inputs, QImage& titleCache,
                     VisualizerCanvas::KeptLayers* kept) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A rounded clip sends every fill of the picture through a per-row mask and turns image
    // copies into masked blends; while the picture cannot reach a rounded corner, the card's
    // rectangle clips exactly the same pixels at a fraction of the cost.
    if (VisualizerLayout::make(size, false, true).avoidsCorners(kRadius)) {
        painter.setClipRect(QRectF(QPointF(0, 0), size));
    } else {
        painter.setClipPath(roundedRect(QRectF(QPointF(0, 0), size), kRadius));
    }
    if (inputs.pictureElsewhere) {
        VisualizerCanvas::paintStill(painter, size, false, true);
    } else {
        VisualizerCanvas::paint(painter, size, {inputs.snap, inputs.time, inputs.accent}, false, true, kept);
    }
    // The clip is for the picture alone. The cached title already carries the rounded corners, and
    // the other layers are painted without a clip of the card's shape.
    painter.setClipping(false);
    paintTitleCached(painter, size, inputs.subtitle, titleCache);
    paintLegend(painter, inputs);
    paintTempo(painter, size, inputs.tempo);
    paintHint(painter, size, QStringLiteral("play.fill"), kPlayHint, inputs.hints.play);
    paintHint(painter, size, QStringLiteral("moon.zzz.fill"), kIdleHint, inputs.hints.idle);
    painter.restore();
}

void HeroCard::paintEvent(QPaintEvent* event) {
    GlassCard::paintEvent(event);
    // One time serves the inputs and the check at the end, so the hints are judged at the moment
    // they were painted.
    const double now = FrameClock::now();
    const Inputs inputs = inputsAt(now);
    // The picture is full of tall fills: painted on the renderer's own pool (see PoolPainter).
    paintContentOnPool([&](QPainter& painter) { paint(painter, QSizeF(size()), inputs, titleCache_, &kept_); });
    // Keeps a hint moving when no snapshots arrive: each paint asks for another frame until both
    // animations have ended.
    if (hintsAnimating(now)) FrameClock::of(this).requestFrame(this);
}

void HeroCard::resizeEvent(QResizeEvent* event) {
    GlassCard::resizeEvent(event);
    // The size check in paintTitleCached is not enough on low cards: with a legend top of 100,
    // heights of 200 and 220 both give a cache 100 high, though the shade reaches 84 in one and
    // 92.4 in the other.
    titleCache_ = QImage();
}

}  // namespace corvatune
