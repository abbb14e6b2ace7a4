// The GPU layers draw the picture their software drawing does: the same background and live
// picture, and the panels' moving parts under their still texts, for resting and busy frames, at
// one and two device pixels per point, through whatever OpenGL this machine has (Mesa's software
// rasteriser in CI, which stands in for a GPU).
#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "GpuCanvas.h"
#include "PictureDifference.h"
#include "ui/controls/ThinBar.h"
#include "ui/gpu/ShapeBatch.h"
#include "ui/views/AuroraBackground.h"
#include "ui/views/AuroraGpu.h"
#include "ui/views/FullPlayerScene.h"
#include "ui/views/MiniArtworkTile.h"
#include "ui/views/MiniPlayerScene.h"
#include "ui/views/MiniView.h"
#include "ui/views/NowPlayingThumbnail.h"
#include "ui/views/PictureTileGpu.h"
#include "ui/views/PlayerBar.h"
#include "ui/views/SequencerGridGpu.h"
#include "ui/views/SequencerLanes.h"
#include "ui/views/SystemPanel.h"
#include "ui/views/SystemPanelGpu.h"
#include "ui/views/TopBar.h"
#include "ui/views/VisualizerCanvas.h"
#include "ui/views/VisualizerGpu.h"
#include "ui/views/WaveformStrip.h"
#include "visuals/ImageDistance.h"
#include "visuals/SampleSnapshots.h"

namespace corvatune {
namespace {

using gputest::GpuCanvas;
using gputest::expectAlike;

// Sizes the image with the same expression GpuCanvas uses for its framebuffer, so both pictures
// round to equal pixel dimensions and can be compared pixel by pixel: 640 x 400 at ratio 2 gives
// 1280 x 800. The device pixel ratio must be set before a painter opens on the image, because the
// drawing code works in points and relies on the painter to scale them.
QImage softwareCanvas(QSize size, double ratio, const QColor& background) {
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    return image;
}

enum class Layer { background, picture };
// One comparison. `name` serves both as the test's name suffix and as the label handed to
// expectAlike, so it must be unique in the suite and hold only letters, digits and underscores, as
// GoogleTest demands of parameter names.
struct Case {
    const char* name;
    Layer layer;
    bool busy;
    double ratio;
};

class GpuPicture : public ::testing::TestWithParam<Case> {};

// Draws one frame twice, over the same ground colour and from the same snapshot, accent and time,
// then compares the pixels. Any input changed for one path must be changed for the other too, or
// the test measures that difference instead of the drawing.
TEST_P(GpuPicture, MatchesTheSoftwareDrawingWithinAFewLevels) {
    const Case c = GetParam();
    const QSize size = c.layer == Layer::background ? QSize(640, 400) : QSize(880, 440);
    GpuCanvas gpu(size, c.ratio);
    ASSERT_TRUE(gpu.isValid()) << "no OpenGL framebuffer on this display";
    const LiveSnapshot snap = c.busy ? visualstest::busySnapshot(4) : visualstest::restingSnapshot(4);
    const Theme::Accent accent = Theme::accent(snap.load);
    // A fixed time, shared by both paths, keeps whatever moves with time at the same point in both
    // pictures and the same from run to run.
    const double time = 123.4;
    const QColor ground(24, 20, 34);

    QImage software = softwareCanvas(size, c.ratio, ground);
    {
        QPainter painter(&software);
        painter.setRenderHint(QPainter::Antialiasing);
        if (c.layer == Layer::background) {
            AuroraBackground::paintExact(painter, QSizeF(size), {accent, time, snap.flash[0]});
        } else {
            // The flags `false, true` recur in the GPU draw and in paintStill below; the three
            // calls must agree, or they would draw different variants of the picture.
            VisualizerCanvas::paint(painter, QSizeF(size), {snap, time, accent}, false, true);
        }
    }

    // Makes the context current, binds the framebuffer and clears it, so it has to come before
    // either drawer draws; their output lands in whatever framebuffer is bound.
    gpu.begin(ground);
    AuroraGpu background;
    VisualizerGpu picture;
    if (c.layer == Layer::background) {
        background.draw({accent, time, snap.flash[0]}, QSizeF(size), c.ratio);
    } else {
        picture.draw({snap, time, accent}, QSizeF(size), {}, false, true, QSizeF(size), c.ratio);
    }
    // Both drawers are released while the canvas's context is still current, including the one
    // this case never drew with, so release() has to cope with a drawer that was not used.
    background.release();
    picture.release();
    QImage drawn = gpu.picture();
    if (c.layer == Layer::picture) {
        // The strip's labels do not move: the widget above the GPU layer paints them.
        drawn.setDevicePixelRatio(c.ratio);
        // The picture read back is plain pixels, so it needs the ratio set before this painter
        // opens. Without it, at 2x the labels would be laid out at half their size in the top left
        // quarter.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        VisualizerCanvas::paintStill(painter, QSizeF(size), false, true);
    }

    // The renderer's name goes along with the case's name, since the result can depend on which
    // OpenGL drew the picture.
    expectAlike(software, drawn, c.name, gpu.renderer());
}

// Each layer is compared at rest at 1x and busy at 2x, and the picture also busy at 1x, which
// tells a fault of the busy frame from one of the scaling.
INSTANTIATE_TEST_SUITE_P(Layers, GpuPicture,
                         ::testing::Values(Case{"background_rest_1x", Layer::background, false, 1.0},
                                           Case{"background_busy_2x", Layer::background, true, 2.0},
                                           Case{"picture_rest_1x", Layer::picture, false, 1.0},
                                           Case{"picture_busy_1x", Layer::picture, true, 1.0},
                                           Case{"picture_busy_2x", Layer::picture, true, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A panel's moving part three ways: all of it in software; its moving shapes on the GPU; and what
// its widget still paints over them on the GPU path.
struct PanelLayer {
    // In points. The test sizes both canvases from it, so it must take in everything the part
    // draws.
    QSize size;
    std::function<void(QPainter&)> software;
    // Draws into the framebuffer bound at the time, so it may be called only after
    // GpuCanvas::begin. `size` here is the whole surface, not the part within it.
    std::function<void(QSizeF size, double ratio)> gpu;
    // Does nothing unless a builder gives a fourth value; sequencerGrid and glows leave it out
    // because they have no still part to lay over the GPU's picture.
    std::function<void(QPainter&)> still = [](QPainter&) {};
};

// The two mini player entries share one builder and differ only in the hover amount passed to it,
// 0 or 1.
enum class Panel { systemPanel, playerBar, sequencerGrid, topBarMark, glows, miniPlayer, miniPlayerHovered };
struct PanelCase {
    const char* name;
    Panel panel;
    bool busy;
    double ratio;
};

// What every part shows: one frame, its accent and everything the panels keep of it.
struct Shown {
    // `accent` is worked out from `snap.load`, which is sound only because `snap` is declared
    // before it: members are initialised in the order of their declaration, not of this list.
    explicit Shown(bool busy)
        : snap(busy ? visualstest::busySnapshot(12) : visualstest::restingSnapshot(8)),
          accent(Theme::accent(snap.load)) {
        system.snap = snap;
        system.accent = accent;
        // The roles have to cover as many cores as the snapshot has: 4 + 8 = 12 for the busy
        // frame, 8 for the resting one.
        system.roles = busy ? visualstest::mixedRoles(4, 8) : SystemPanel::rolesFor(8, CoreRoles());
        for (const std::string& name : visualstest::noteNames(snap.metrics.cores.size())) {
            system.noteNames.push_back(QString::fromStdString(name));
        }
        grid.lanes.assign(visibleLanes(busy).begin(), visibleLanes(busy).end());
        grid.playing = busy;
        grid.step = 6;
        for (std::size_t row = 0; row < grid.grid.size(); ++row) {
            // Gives each row its own start and stride, so that rows cannot be swapped unnoticed:
            // row 0 hits steps 0, 3, 6, 9; row 1 hits 1, 5, 9, 13; row 2 hits 2, 7, 12. Busy hits
            // vary in strength from 0.35 (step 0 or 5) to 0.87 (step 4 or 9); at rest they are all
            // zero.
            for (std::size_t step = row % 3; step < LiveSnapshot::kGridSteps; step += 3 + row) {
                grid.grid[row][step] = busy ? 0.35f + 0.13f * static_cast<float>(step % 5) : 0.0f;
            }
        }
    }
    LiveSnapshot snap;
    Theme::Accent accent;
    SystemPanel::Inputs system;
    SequencerGridCanvas::Shown grid;
};

// The still version is the same content with `movingShapesElsewhere` set, so the software paint
// has to equal the GPU's shapes with that version over them. The GPU function copies `size`, a
// local that ends with this call, but refers to `shown` and `gpu`, which the caller must keep
// alive while the part is used.
PanelLayer systemPanel(const Shown& shown, SystemPanelGpu& gpu) {
    const QSize size(318, 400);
    SystemPanel::Inputs still = shown.system;
    still.movingShapesElsewhere = true;
    return {size, [=](QPainter& p) { SystemPanel::paintContent(p, QSizeF(size), shown.system); },
            [&, size](QSizeF surface, double ratio) { gpu.draw(shown.system, QSizeF(size), {}, surface, ratio); },
            [=](QPainter& p) { SystemPanel::paintContent(p, QSizeF(size), still); }};
}

// The player bar's moving parts where they lie in it: the thumbnail, the progress in white and
// the level in the accent's gradient.
PanelLayer playerBar(const Shown& shown, PictureTileGpu& drawers, ShapeBatch& shapes,
                    std::array<std::unique_ptr<ThinBar>, 2>& bars) {
    // The bars are stored in the caller's array because the functions returned below refer to it
    // and read the bars after this builder has returned.
    bars[0] = std::make_unique<ThinBar>(shown.snap.step / 16.0 + 0.3, Qt::white, std::nullopt, 3);
    bars[1] = std::make_unique<ThinBar>(shown.snap.level + 0.55, shown.accent.a, shown.accent.b, 3);
    bars[0]->setGeometry(480, 61, PlayerBar::kProgressWidth, 3);
    bars[1]->setGeometry(1100, 50, PlayerBar::kMeterWidth, 3);
    // Bars report their shapes in their own coordinates, so each shape is moved by its bar's
    // position, such as (480, 61) for the first. Both paths go through this one walk and so get
    // identical shapes; only the way they are filled differs.
    const auto each = [&bars](const std::function<void(const FillShape&)>& use) {
        for (const auto& bar : bars) {
            bar->forEachShape([&](const FillShape& shape) { use(shape.translated(bar->pos())); });
        }
    };
    const QRectF tile(PlayerBar::kPadding, 17, NowPlayingThumbnail::kSide, NowPlayingThumbnail::kSide);
    const VisualizerCanvas::Frame frame{shown.snap, 123.4, shown.accent};
    return {QSize(1240, PlayerBar::kHeight),
            [=](QPainter& p) {
                // The bars come before the translation, since they are already in the player bar's
                // coordinates and would otherwise be shifted by the thumbnail's corner as well.
                each([&](const FillShape& shape) { shape.paint(p); });
                RoundedPicture rounded;
                p.translate(tile.topLeft());
                NowPlayingThumbnail::paint(p, tile.size(), frame, rounded);
            },
            [&, tile, frame, each](QSizeF surface, double ratio) {
                // Adding only collects the shapes; the draw call that follows puts the whole batch
                // on the surface.
                each([&](const FillShape& shape) { shapes.add(shape); });
                shapes.draw(surface, ratio);
                drawers.draw(frame, tile, NowPlayingThumbnail::backdrop(tile.size()), surface, ratio);
            },
            [=](QPainter& p) {
                p.translate(tile.topLeft());
                NowPlayingThumbnail::paintRim(p, tile.size());
            }};
}

PanelLayer sequencerGrid(const Shown& shown, SequencerGridGpu& gpu) {
    // Leaves a margin on all four sides: the grid starts at (margin, margin) and the canvas is 860
    // + 2 * margin by 140 + 2 * margin. Without it, whatever is painted beyond the grid's
    // rectangle would be cut off in both pictures and never compared.
    const double margin = SequencerGridPainter::kOverhang;
    const QRectF grid(margin, margin, 860, 5 * 24 + 4 * 5);
    return {grid.adjusted(0, 0, 2 * margin, 2 * margin).size().toSize(),
            [&, grid](QPainter& p) {
                SequencerGridPainter painter;
                p.translate(grid.topLeft());
                painter.paint(p, grid.size(), shown.grid.frame());
            },
            [&, grid](QSizeF surface, double ratio) {
                // The GPU drawer has no painter to translate, so it takes the grid's corner as an
                // argument where the software path moves its origin.
                gpu.draw(shown.grid.frame(), grid.size(), grid.topLeft(), surface, ratio);
            }};
}

PanelLayer topBarMark(const Shown& shown, ShapeBatch& shapes) {
    const QSize size(200, TopBar::kHeight);
    return {size,
            [=](QPainter& p) {
                // A fresh cache for each paint, so nothing kept from another paint can reach this
                // picture.
                QImage cache;
                TopBar::paint(p, QSizeF(size), shown.accent, cache);
            },
            [&, size](QSizeF surface, double ratio) {
                TopBar::forEachMarkShape(QSizeF(size), shown.accent,
                                         [&](const FillShape& shape) { shapes.add(shape); });
                shapes.draw(surface, ratio);
            },
            [=](QPainter& p) {
                QImage cache;
                // The final `false` is all that sets this call apart from the software one: it
                // leaves out the mark, which the GPU has already drawn.
                TopBar::paint(p, QSizeF(size), shown.accent, cache, false);
            }};
}

// The soft round glows of the lanes' and the pad's dots, the play button and the slider's knob.
PanelLayer glows(const Shown& shown, ShapeBatch& shapes) {
    // The circles differ in size, colour and softness, from a last argument of 0.2, nearly a hard
    // edge, to one that follows the frame's flash. The last centre lies on half points, so its
    // edge meets the pixels differently from those centred on whole ones.
    const std::array<FillShape, 4> glows{
        FillShape::circleShadow({20, 20}, 4, QColor(255, 90, 120, 230), 5),
        FillShape::circleShadow({70, 30}, 23, shown.accent.a, 16 * shown.snap.flash[0]),
        FillShape::circleShadow({130, 21}, 6.5, Theme::black(0.35), 3),
        FillShape::circleShadow({130.5, 40.5}, 4, QColor(120, 200, 255, 255), 0.2)};
    return {QSize(160, 64), [=](QPainter& p) {
                for (const FillShape& glow : glows) glow.paint(p);
            },
            [&, glows](QSizeF surface, double ratio) {
                for (const FillShape& glow : glows) shapes.add(glow);
                shapes.draw(surface, ratio);
            }};
}

// The whole mini player's scene (its background's wash, the artwork's shadows and picture, the
// level strip) under what the artwork tile paints over it, against the mini player in software.
PanelLayer miniPlayer(const Shown& shown, MiniArtworkTile& artwork, MiniPlayerScene& scene, double hover) {
    const QSize size(480, 124);
    const QPointF tile(MiniView::kPadding, MiniView::kPadding);
    const QRectF strip(tile.x() + MiniArtworkTile::kSide + MiniView::kSpacing, 44, 320, MiniView::kStripHeight);
    constexpr double kBarWidth = 1.4;
    constexpr double kGap = 1.8;
    const VisualizerCanvas::Frame frame{shown.snap, 123.4, shown.accent};
    // The frame is set before the shadows are asked for, so whatever they take from it belongs to
    // the frame being compared.
    artwork.setFrame(shown.snap, frame.time, shown.accent);
    MiniPlayerScene::Frame gpuFrame;
    gpuFrame.accent = shown.accent;
    const auto shadows = artwork.shadows();
    // Shadow origins are relative to the tile, so the tile's corner is added to place them in the
    // mini player. `tileShadows` must have room for as many shadows as the tile returns.
    for (std::size_t i = 0; i < shadows.size(); ++i) gpuFrame.tileShadows[i] = {shadows[i]->image, shadows[i]->origin + tile};
    gpuFrame.tile = QRectF(tile, QSizeF(MiniArtworkTile::kSide, MiniArtworkTile::kSide));
    gpuFrame.picture = frame;
    WaveformStrip::forEachShape(strip.size(), shown.snap.levelHistory, shown.accent, kBarWidth, kGap,
                                [&](const FillShape& shape) { gpuFrame.shapes.push_back(shape.translated(strip.topLeft())); });
    return {size,
            [=](QPainter& p) {
                // Covers the test's ground colour entirely, so the pictures can match only if the
                // GPU scene fills its whole surface too.
                p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), Theme::bg);
                MiniView::paintBackground(p, QSizeF(size), shown.accent);
                for (const MiniPlayerScene::Image& shadow : gpuFrame.tileShadows) p.drawImage(shadow.origin, shadow.image);
                RoundedPicture rounded;
                p.translate(tile);
                MiniArtworkTile::paintTile(p, frame, hover, rounded);
                // Translations add up, so the tile's offset is taken off again to leave the origin
                // exactly at the strip's corner.
                p.translate(strip.topLeft() - tile);
                WaveformStrip::paint(p, strip.size(), shown.snap.levelHistory, shown.accent, kBarWidth, kGap);
            },
            [&scene, gpuFrame](QSizeF surface, double ratio) {
                // The scene paints the frame it was last given, so setting it comes first. The
                // frame carries no hover amount: the hovered look has to come wholly from
                // paintOverPicture below.
                scene.setFrame(gpuFrame);
                scene.paint(surface, ratio);
            },
            [=](QPainter& p) {
                p.translate(tile);
                MiniArtworkTile::paintOverPicture(p, hover);
            }};
}

class GpuPanelLayer : public ::testing::TestWithParam<PanelCase> {};

// Builds the chosen part, paints it in software, then draws its moving shapes on the GPU, reads
// them back and paints the still part on top, in the order a window stacks them. The drawers and
// bars are declared before `part` because its functions refer to them.
TEST_P(GpuPanelLayer, UnderItsStillPartsMatchesTheSoftwareDrawing) {
    const PanelCase c = GetParam();
    const Shown shown(c.busy);
    ShapeBatch shapes;
    PictureTileGpu thumbnailDrawers;
    MiniArtworkTile artwork([] {});
    MiniPlayerScene miniScene;
    SystemPanelGpu system;
    SequencerGridGpu grid;
    std::array<std::unique_ptr<ThinBar>, 2> bars;
    const PanelLayer part = [&] {
        switch (c.panel) {
            case Panel::systemPanel: return systemPanel(shown, system);
            case Panel::playerBar: return playerBar(shown, thumbnailDrawers, shapes, bars);
            case Panel::sequencerGrid: return sequencerGrid(shown, grid);
            case Panel::topBarMark: return topBarMark(shown, shapes);
            case Panel::glows: return glows(shown, shapes);
            case Panel::miniPlayer: return miniPlayer(shown, artwork, miniScene, 0.0);
            case Panel::miniPlayerHovered: return miniPlayer(shown, artwork, miniScene, 1.0);
        }
        // Reached only by a value outside the enumeration. A new panel needs its own case above:
        // the functions of this empty part hold nothing, and calling them would throw
        // std::bad_function_call.
        return PanelLayer{};
    }();
    GpuCanvas gpu(part.size, c.ratio);
    ASSERT_TRUE(gpu.isValid()) << "no OpenGL framebuffer on this display";
    const QColor ground(38, 32, 52);

    QImage software = softwareCanvas(part.size, c.ratio, ground);
    {
        QPainter painter(&software);
        painter.setRenderHint(QPainter::Antialiasing);
        part.software(painter);
    }
    gpu.begin(ground);
    part.gpu(QSizeF(part.size), c.ratio);
    // All drawers are released here, used or not, while the context is current. `gpu` is declared
    // after them and so is destroyed first; by the time their destructors run, the context is
    // gone.
    shapes.release();
    thumbnailDrawers.release();
    system.release();
    grid.release();
    miniScene.releaseGpu();
    QImage drawn = gpu.picture();
    drawn.setDevicePixelRatio(c.ratio);
    {
        // The block ends the painter before the picture is compared, so all its drawing has
        // reached the image.
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        part.still(painter);
    }
    expectAlike(software, drawn, c.name, gpu.renderer());
}

// The mark and the glows run only with the busy frame, and the hovered mini player only busy at
// 2x. A new entry needs a name of its own, since the name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Panels, GpuPanelLayer,
    ::testing::Values(PanelCase{"system_rest_1x", Panel::systemPanel, false, 1.0},
                      PanelCase{"system_busy_1x", Panel::systemPanel, true, 1.0},
                      PanelCase{"system_busy_2x", Panel::systemPanel, true, 2.0},
                      PanelCase{"player_bar_rest_1x", Panel::playerBar, false, 1.0},
                      PanelCase{"player_bar_busy_1x", Panel::playerBar, true, 1.0},
                      PanelCase{"player_bar_busy_2x", Panel::playerBar, true, 2.0},
                      PanelCase{"grid_rest_1x", Panel::sequencerGrid, false, 1.0},
                      PanelCase{"grid_busy_1x", Panel::sequencerGrid, true, 1.0},
                      PanelCase{"grid_busy_2x", Panel::sequencerGrid, true, 2.0},
                      PanelCase{"mark_busy_1x", Panel::topBarMark, true, 1.0},
                      PanelCase{"mark_busy_2x", Panel::topBarMark, true, 2.0},
                      PanelCase{"glows_busy_1x", Panel::glows, true, 1.0},
                      PanelCase{"glows_busy_2x", Panel::glows, true, 2.0},
                      PanelCase{"mini_rest_1x", Panel::miniPlayer, false, 1.0},
                      PanelCase{"mini_busy_2x", Panel::miniPlayer, true, 2.0},
                      PanelCase{"mini_hovered_busy_2x", Panel::miniPlayerHovered, true, 2.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvatune
