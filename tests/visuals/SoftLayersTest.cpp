// The visualiser's soft layer (the orb's glow and core) is drawn at a reduced resolution and
// scaled up. It must stay within a few levels of the same layer drawn at full resolution, at
// reductions 1 and 2 and at pixel ratios 1 and 2, over every pixel, for a resting orb and one
// swollen by a kick.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ImageDistance.h"
#include "ui/theme/ReducedLayer.h"
#include "ui/views/VisualizerCanvas.h"

namespace corvatune {
namespace {

const QSizeF kHeroCard(908, 430);

QImage canvas(double pixelRatio) {
    QImage image((kHeroCard * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Theme::bg);
    return image;
}

TEST(VisualizerSoftLayers, TheReducedOrbStaysWithinAFewLevelsOfTheFullResolutionOne) {
    const VisualizerLayout layout = VisualizerLayout::make(kHeroCard, false, true);
    const Theme::Accent accent = Theme::accent(0.6);
    const struct {
        double kick;
        double bass;
    } flashes[] = {{0.0, 0.0}, {0.9, 0.5}};
    for (const auto& flash : flashes) {
        const auto draw = [&](QPainter& p) { VisualizerCanvas::paintOrb(p, layout, flash.kick, flash.bass, accent); };
        for (const double pixelRatio : {1.0, 2.0}) {
            QImage exact = canvas(pixelRatio);
            {
                QPainter painter(&exact);
                painter.setRenderHint(QPainter::Antialiasing);
                draw(painter);
            }
            for (const int reduction : {1, 2}) {
                const auto where = testing::Message() << "kick " << flash.kick << ", pixel ratio " << pixelRatio
                                                      << ", reduction " << reduction;
                ReducedLayer soft;
                const QRectF area = VisualizerCanvas::orbArea(layout, flash.kick);
                soft.render(area, pixelRatio, {reduction, reduction}, draw);
                EXPECT_TRUE(soft.area().contains(area)) << where;
                EXPECT_LE(soft.image().width(), std::ceil(area.width() * pixelRatio / reduction) + 1) << where;
                QImage reduced = canvas(pixelRatio);
                {
                    QPainter painter(&reduced);
                    soft.layOnto(painter, QPainter::CompositionMode_SourceOver);
                }
                EXPECT_LE(visualstest::worstChannelDistance(reduced, exact), 3) << where;
            }
        }
    }
}

}  // namespace
}  // namespace corvatune
