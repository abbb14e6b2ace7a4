#include "ui/views/AuroraGpu.h"

#include <QVector4D>
#include <algorithm>
#include <cmath>

#include "ui/theme/Theme.h"

namespace corvatune {
namespace {

constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = surfacePosition(a_position);
}
)";

constexpr const char* kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec4 v_color;
void main() { gl_FragColor = v_color * clipCoverage(); }
)";

// The background is worked out exactly at the corners of cells this wide (logical pixels) and
// blended linearly across each: the shade is linear, and a glow's light changes with the distance
// from its centre, which bends only slightly over a cell, so the picture stays within a level of
// the exact one, as the software path's eighth-resolution rendering does. Every pixel then costs
// an interpolated colour, the cheapest a rasteriser can draw.
constexpr double kCell = 24.0;

// `color` at `opacity` (in place of its own), premultiplied.
QVector4D premultiplied(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    const float alpha = color.alphaF();
    return {color.redF() * alpha, color.greenF() * alpha, color.blueF() * alpha, alpha};
}

QVector4D over(const QVector4D& top, const QVector4D& under) { return top + under * (1.0f - top.w()); }

// The layers as the painter lays them, source over in premultiplied colours: a glow fades from
// its colour at the centre to nothing at the radius, the shade from nothing at the top to its
// opacity of black at the bottom.
class Light {
public:
    Light(const AuroraBackground::Inputs& inputs, QSizeF size)
        : first_(AuroraBackground::firstGlow(size, inputs)), second_(AuroraBackground::secondGlow(size, inputs)),
          firstColor_(premultiplied(inputs.accent.a, first_.opacity)),
          secondColor_(premultiplied(inputs.accent.b, second_.opacity)), ground_(premultiplied(Theme::bg, 1.0)),
          radius_(AuroraBackground::glowRadius(size)), height_(size.height()),
          shade_(blackAt(AuroraBackground::kShadeOpacity).alphaF()) {}

    QVector4D at(QPointF p) const {
        QVector4D color = over(glow(firstColor_, first_.centre, p), ground_);
        color = over(glow(secondColor_, second_.centre, p), color);
        const auto shade = static_cast<float>(shade_ * std::clamp(p.y() / height_, 0.0, 1.0));
        return over({0, 0, 0, shade}, color);
    }

private:
    QVector4D glow(const QVector4D& color, QPointF centre, QPointF p) const {
        const double distance = std::hypot(p.x() - centre.x(), p.y() - centre.y());
        return color * static_cast<float>(1.0 - std::clamp(distance / radius_, 0.0, 1.0));
    }

    AuroraBackground::Glow first_;
    AuroraBackground::Glow second_;
    QVector4D firstColor_;
    QVector4D secondColor_;
    QVector4D ground_;
    double radius_;
    double height_;
    double shade_;
};

}  // namespace

AuroraGpu::AuroraGpu() : program_(kVertexShader, kFragmentShader, {{"a_position", 2}, {"a_color", 4}}) {}

void AuroraGpu::release() { program_.release(); }

// One strip a row of cells, joined by repeated vertices; a cell's corners on the surface's edges.
void AuroraGpu::draw(const AuroraBackground::Inputs& inputs, QSizeF size, double pixelRatio) {
    if (size.isEmpty()) return;
    const Light light(inputs, size);
    const int columns = std::max(1, static_cast<int>(std::ceil(size.width() / kCell)));
    const int rows = std::max(1, static_cast<int>(std::ceil(size.height() / kCell)));
    const auto corner = [&](int column, int row) {
        return QPointF(std::min(column * kCell, size.width()), std::min(row * kCell, size.height()));
    };
    vertices_.clear();
    const auto add = [this, &light](QPointF p) {
        const QVector4D color = light.at(p);
        vertices_.insert(vertices_.end(), {static_cast<float>(p.x()), static_cast<float>(p.y()), color.x(), color.y(),
                                           color.z(), color.w()});
    };
    for (int row = 0; row < rows; ++row) {
        if (row > 0) add(corner(0, row));  // with the last vertex before it, a joint of no area
        for (int column = 0; column <= columns; ++column) {
            add(corner(column, row));
            add(corner(column, row + 1));
        }
        if (row + 1 < rows) add(corner(columns, row + 1));
    }
    program_.draw(vertices_.data(), static_cast<int>(vertices_.size() / 6), size, pixelRatio,
                  SurfaceProgram::Blend::replace, SurfaceProgram::Primitive::strip);
}

}  // namespace corvatune
