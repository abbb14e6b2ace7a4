// The visualiser's soft layers (the orb's glow and core, the ribbon's three additive fills) may be
// drawn at a reduced resolution and scaled up. Each must stay within a few levels of the same
// layer drawn at full resolution, at reductions 1 and 2 and at pixel ratios 1 and 2. Where a
// reduced layer meets a hard edge (the ribbon's outline), the reduced picture spreads the edge's
// antialiasing over one reduced pixel; there the comparison is of what the eye sees, the average
// over each block of the reduction.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "ImageDistance.h"
#include "SampleSnapshots.h"
#include "ui/theme/ReducedLayer.h"
#include "ui/views/SpectrumRibbon.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {
namespace {

const QSizeF kHeroCard(908, 430);

struct Layer {
    const char* name;
    QPainter::CompositionMode mode;
    std::function<QRectF(const VisualizerLayout&)> area;
    std::function<void(QPainter&, const VisualizerLayout&)> draw;
};

QImage canvas(double pixelRatio) {
    QImage image((kHeroCard * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Theme::bg);
    return image;
}

// The average of each channel over blocks of `block` × `block` pixels.
QImage blockAverages(const QImage& image, int block) {
    QImage out(image.width() / block, image.height() / block, QImage::Format_ARGB32);
    for (int by = 0; by < out.height(); ++by) {
        for (int bx = 0; bx < out.width(); ++bx) {
            int sum[4] = {0, 0, 0, 0};
            for (int y = by * block; y < (by + 1) * block; ++y) {
                for (int x = bx * block; x < (bx + 1) * block; ++x) {
                    const QRgb p = image.pixel(x, y);
                    sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
                }
            }
            const int n = block * block;
            out.setPixel(bx, by, qRgba((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n, (sum[3] + n / 2) / n));
        }
    }
    return out;
}

TEST(VisualizerSoftLayers, EachReducedLayerStaysWithinAFewLevelsOfTheFullResolutionOne) {
    const LiveSnapshot snap = visualstest::busySnapshot(4);
    const Theme::Accent accent = Theme::accent(0.6);
    const double kick = snap.flash[0];
    const double bass = snap.flash[1];
    const auto rows = SpectrumRibbon::rows(snap.bands, 3.7, 44);
    const Layer layers[] = {
        {"orb", QPainter::CompositionMode_SourceOver,
         [&](const VisualizerLayout& layout) { return VisualizerCanvas::orbArea(layout, kick); },
         [&](QPainter& p, const VisualizerLayout& layout) { VisualizerCanvas::paintOrb(p, layout, kick, bass, accent); }},
        {"ribbon fills", QPainter::CompositionMode_Plus,
         [&](const VisualizerLayout& layout) { return SpectrumRibbon::fillArea(layout, rows); },
         [&](QPainter& p, const VisualizerLayout& layout) { SpectrumRibbon::paintFills(p, layout, rows, accent); }},
    };
    const VisualizerLayout layout = VisualizerLayout::make(kHeroCard, false, true);
    for (const Layer& layer : layers) {
        for (const double pixelRatio : {1.0, 2.0}) {
            QImage exact = canvas(pixelRatio);
            {
                QPainter painter(&exact);
                painter.setRenderHint(QPainter::Antialiasing);
                layer.draw(painter, layout);
            }
            for (const int reduction : {1, 2}) {
                QImage reduced = canvas(pixelRatio);
                ReducedLayer soft;
                soft.render(layer.area(layout), pixelRatio, reduction, [&](QPainter& p) { layer.draw(p, layout); });
                {
                    QPainter painter(&reduced);
                    soft.layOnto(painter, layer.mode);
                }
                const auto where = testing::Message() << layer.name << " at pixel ratio " << pixelRatio << ", reduction " << reduction;
                EXPECT_FALSE(soft.area().isEmpty()) << where;
                if (reduction == 1) {
                    EXPECT_LE(visualstest::worstChannelDistance(reduced, exact), 2) << where;
                } else {
                    // Blocks of the reduction, plus one pixel either side for the scaled edge.
                    EXPECT_LE(visualstest::worstChannelDistance(blockAverages(reduced, 2 * reduction),
                                                                blockAverages(exact, 2 * reduction)),
                              4)
                        << where;
                }
            }
        }
    }
}

}  // namespace
}  // namespace corvatune
