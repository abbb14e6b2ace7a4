// The widgets of a window as one picture: what the window would repaint is taken out of its way,
// and only the regions that changed are painted into the picture, looking as the widgets do.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>

#include "ui/gpu/WidgetLayer.h"

namespace corvatune {
namespace {

// A widget of one flat colour that counts its paint events, so a test can tell from the picture
// what was painted and from the count how often.
class Swatch : public QWidget {
public:
    Swatch(QColor color, const QRect& geometry, QWidget* parent) : QWidget(parent), color(color) { setGeometry(geometry); }
    QColor color;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        ++paints;
        QPainter(this).fillRect(rect(), color);
    }
};

// The swatches are children of the window, which deletes them, so the raw pointers are never freed
// here. The layer is declared after the window and is therefore destroyed before it.
class WidgetLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(200, 100);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        layer_ = std::make_unique<WidgetLayer>(&window_, nullptr, [this] { ++changes_; });
        // This first refresh also uses up the initial change, so later refreshes report just what
        // a test alters.
        ASSERT_EQ(layer_->refresh(), QRegion(devicePixels(window_.rect()))) << "the first picture is the whole window";
    }

    // The layer reports regions in device pixels. A fractional ratio is rounded outwards: at 1.25
    // a span from 10 of width 50 becomes 12.5 to 75, and so 12 to 75.
    QRect devicePixels(const QRect& logical) const {
        const qreal ratio = window_.devicePixelRatioF();
        return QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toAlignedRect();
    }
    QColor pictured(const QPoint& logical) const {
        return layer_->picture().pixelColor((QPointF(logical) * window_.devicePixelRatioF()).toPoint());
    }

    QWidget window_;
    Swatch* left_ = new Swatch(Qt::red, QRect(10, 10, 50, 50), &window_);
    Swatch* right_ = new Swatch(Qt::blue, QRect(100, 10, 50, 50), &window_);
    std::unique_ptr<WidgetLayer> layer_;
    int changes_ = 0;
};

// The first two points are the centres of the swatches; (80, 80) lies below and between them,
// where no child paints.
TEST_F(WidgetLayerTest, ThePictureShowsTheWidgetsOverTransparency) {
    EXPECT_EQ(pictured({35, 35}), QColor(Qt::red));
    EXPECT_EQ(pictured({125, 35}), QColor(Qt::blue));
    EXPECT_EQ(pictured({80, 80}).alpha(), 0) << "the window's own ground is not pictured";
}

TEST_F(WidgetLayerTest, AWidgetThatChangesIsPaintedAgainThereOnly) {
    const int leftPaints = left_->paints;
    const int rightPaints = right_->paints;
    right_->color = Qt::green;
    right_->update();
    // The wait runs the event loop, which gives the window its chance to repaint. The unchanged
    // count below shows that the change reached the callback instead.
    ASSERT_TRUE(QTest::qWaitFor([this] { return changes_ == 1; }, 2000)) << "the change was not told";
    EXPECT_EQ(right_->paints, rightPaints) << "the window's own repaint is taken out of its way";

    EXPECT_EQ(layer_->refresh(), QRegion(devicePixels(right_->geometry())));
    // The painting happens inside the refresh, once, and for the changed swatch alone.
    EXPECT_EQ(right_->paints, rightPaints + 1);
    EXPECT_EQ(left_->paints, leftPaints);
    EXPECT_EQ(pictured({125, 35}), QColor(Qt::green));
    EXPECT_EQ(pictured({35, 35}), QColor(Qt::red));
    EXPECT_EQ(layer_->refresh(), QRegion()) << "nothing more changed";
}

TEST_F(WidgetLayerTest, GrabsStillPaintAndTheWindowRepaintsItselfOnceTheLayerGoes) {
    right_->color = Qt::green;
    EXPECT_EQ(right_->grab().toImage().pixelColor(5, 5), QColor(Qt::green));
    // Taken after the grab, which paints the swatch itself and would otherwise satisfy the wait
    // below.
    const int rightPaints = right_->paints;
    // No update() is called in this test, so a later paint must come from the layer's removal.
    layer_.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return right_->paints > rightPaints; }, 2000))
        << "the window never painted what the layer had taken";
}

}  // namespace
}  // namespace corvatune
