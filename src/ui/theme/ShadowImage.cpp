/*
 * Turns a vector shape into a blurred, tinted shadow image. The shape is rasterised as coverage,
 * copied to a plane of floats, blurred there, and multiplied by the colour into premultiplied
 * pixels. The blur runs box passes along rows only, transposing the plane to reach the columns.
 */
#include "ui/theme/ShadowImage.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace corvatune {
namespace {

// Three box blurs in a row approach a Gaussian closely; widths from the standard recipe.
std::array<int, 3> boxRadiiForGaussian(double sigma) {
    // For sigma 4 the ideal width is about 8.06, so the odd widths are 7 and 9; m rounds to 2,
    // giving radii 3, 3 and 4.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) radii[static_cast<std::size_t>(i)] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One horizontal box-blur pass over a single-channel plane, from `source` into `target`.
void boxBlurRows(const std::vector<float>& source, std::vector<float>& target, int width, int height, int radius) {
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const float* row = source.data() + static_cast<std::ptrdiff_t>(y) * width;
        float* out = target.data() + static_cast<std::ptrdiff_t>(y) * width;
        float sum = 0.0f;
        // The window's sum is built once, then slides by one value in and one out, so the cost per
        // pixel doesn't grow with the radius. Clamped indices repeat the edge pixels, which needs
        // a width of at least 1.
        for (int x = -radius; x <= radius; ++x) sum += row[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            out[x] = sum * scale;
            sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
        }
    }
}

void transpose(const std::vector<float>& source, std::vector<float>& target, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            target[static_cast<std::size_t>(x) * height + y] = source[static_cast<std::size_t>(y) * width + x];
        }
    }
}

void gaussianBlur(std::vector<float>& plane, int width, int height, double sigma) {
    if (sigma < 0.5) return;
    std::vector<float> scratch(plane.size());
    for (int radius : boxRadiiForGaussian(sigma)) {
        boxBlurRows(plane, scratch, width, height, radius);
        transpose(scratch, plane, width, height);
        // The plane is now transposed, so height is the row length here; the second transpose
        // restores the layout for the next radius.
        boxBlurRows(plane, scratch, height, width, radius);
        transpose(scratch, plane, height, width);
    }
}

}  // namespace

// The reach is three sigma, as sigma is half the blur radius, plus a pixel: radius 8 gives 13,
// beyond the 10 pixels its three boxes spread.
double shadowMargin(double blurRadius) { return std::ceil(1.5 * std::max(blurRadius, 0.0)) + 1.0; }

QImage renderShadow(const QPainterPath& shape, const QColor& color, double blurRadius, QPointF* origin) {
    const double margin = shadowMargin(blurRadius);
    const QRectF bounds = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QRect pixels = bounds.toAlignedRect();
    if (origin != nullptr) *origin = pixels.topLeft();
    if (pixels.isEmpty()) return {};

    QImage mask(pixels.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        // This scope ends the painter before the mask's pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-pixels.topLeft());
        painter.fillPath(shape, Qt::black);
    }
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<float> plane(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Image rows may be padded while the plane is packed, so each row is fetched by its own
        // pointer.
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) plane[static_cast<std::size_t>(y) * width + x] = row[x] / 255.0f;
    }
    gaussianBlur(plane, width, height, blurRadius / 2.0);

    QImage shadow(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    const QColor rgb = color.toRgb();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The running sums can drift just outside 0 to 1 through float rounding.
            const float coverage = std::clamp(plane[static_cast<std::size_t>(y) * width + x], 0.0f, 1.0f);
            const float alpha = coverage * rgb.alphaF();
            // Channels carry the alpha already: full red at colour alpha 0.5 and coverage 0.5
            // stores 64 in both red and alpha.
            row[x] = qRgba(static_cast<int>(rgb.redF() * alpha * 255.0f + 0.5f),
                           static_cast<int>(rgb.greenF() * alpha * 255.0f + 0.5f),
                           static_cast<int>(rgb.blueF() * alpha * 255.0f + 0.5f),
                           static_cast<int>(alpha * 255.0f + 0.5f));
        }
    }
    return shadow;
}

}  // namespace corvatune
