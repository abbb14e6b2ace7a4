// A picture laid over the surface from a texture: only its inked tiles are drawn, its channels
// arrive in their order, and a changed rectangle taken in on its own leaves the rest as it was.
#include <gtest/gtest.h>

#include <QPainter>
#include <string>

#include "GpuCanvas.h"
#include "ui/gpu/ImageLayer.h"
#include "visuals/ImageDistance.h"

namespace corvatune {
namespace {

using gputest::GpuCanvas;

const QColor kGround(24, 20, 34);

struct Ratio {
    const char* name;
    double ratio;
};

class ImageLayerTest : public ::testing::TestWithParam<Ratio> {
protected:
    static constexpr QSize kSize{200, 120};

    QImage blankPicture() const {
        QImage picture((QSizeF(kSize) * GetParam().ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(GetParam().ratio);
        picture.fill(Qt::transparent);
        return picture;
    }
    // The ground with `picture` laid over it by the painter: what the layer must draw.
    QImage expected(const QImage& picture) const {
        QImage image((QSizeF(kSize) * GetParam().ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(GetParam().ratio);
        image.fill(kGround);
        QPainter(&image).drawImage(QPointF(0, 0), picture);
        return image;
    }
    static int worstDifference(const QImage& a, const QImage& b) {
        int worst = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) worst = std::max(worst, visualstest::channelDistance(a.pixel(x, y), b.pixel(x, y)));
        }
        return worst;
    }
};

TEST_P(ImageLayerTest, DrawsEveryInkedTileInItsColoursAndTakesInOnlyTheChangedRectangles) {
    GpuCanvas gpu(kSize, GetParam().ratio);
    ASSERT_TRUE(gpu.isValid()) << "no OpenGL framebuffer on this display";
    QImage picture = blankPicture();
    {
        QPainter painter(&picture);
        painter.fillRect(QRectF(5, 5, 20, 10), QColor(255, 0, 0, 160));    // translucent red
        painter.fillRect(QRectF(30, 12, 4, 30), QColor(0, 0, 255));        // across a tile's edge
        painter.fillRect(QRectF(100, 60, 90, 50), QColor(0, 255, 0, 8));   // faint glass
    }
    ImageLayer layer;
    gpu.begin(kGround);
    layer.draw(picture, QRectF(QPointF(0, 0), QSizeF(kSize)), QSizeF(kSize));
    EXPECT_LE(worstDifference(expected(picture), gpu.picture()), 1) << "the first picture";

    // The red goes; a yellow mark appears where the picture had no ink.
    const QRectF gone(5, 5, 20, 10);
    const QRectF added(150, 8, 6, 6);
    {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(gone, Qt::transparent);
        painter.fillRect(added, QColor(255, 255, 0));
    }
    const double ratio = GetParam().ratio;
    const auto pixels = [ratio](const QRectF& r) { return QRectF(r.topLeft() * ratio, r.size() * ratio).toAlignedRect(); };
    gpu.begin(kGround);
    layer.refresh(picture, QRegion(pixels(gone)) | pixels(added));
    layer.draw(picture, QRectF(QPointF(0, 0), QSizeF(kSize)), QSizeF(kSize));
    EXPECT_LE(worstDifference(expected(picture), gpu.picture()), 1) << "after the change";
    layer.release();
}

INSTANTIATE_TEST_SUITE_P(Ratios, ImageLayerTest, ::testing::Values(Ratio{"ratio1", 1.0}, Ratio{"ratio2", 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvatune
