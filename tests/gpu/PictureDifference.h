#pragma once

// How far a picture drawn on the GPU may stray from its software drawing, and the check of it.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

#include "visuals/ImageDistance.h"

namespace corvatune::gputest {

// Anti-aliasing is computed differently (coverage of the exact outline against a distance field,
// or of a column's span), so a pixel on an edge may differ by more: up to one in a hundred may,
// dots and bar ends and strokes being all edge. Everywhere else the two agree to a few levels,
// and on average to under half a level, which no wrong colour or misplaced shape would pass.
constexpr int kLevels = 4;
constexpr double kEdgeShare = 0.01;
constexpr double kMeanLevels = 0.5;

struct Difference {
    int worst = 0;
    double shareBeyond = 0;  // of the pixels, those more than kLevels apart
    double mean = 0;         // levels, over every channel of every pixel
};

inline Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    long beyond = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int distance = visualstest::channelDistance(p, q);  // both opaque: alpha agrees
            d.worst = std::max(d.worst, distance);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            if (distance > kLevels) ++beyond;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    d.shareBeyond = static_cast<double>(beyond) / pixels;
    d.mean = sum / (3 * pixels);
    return d;
}

/// Expects `drawn` (on the OpenGL renderer named `renderer`) within the limits of `software`,
/// printing the figures, and keeps both pictures in /tmp when it is not.
inline void expectAlike(const QImage& software, const QImage& drawn, const char* name, const QString& renderer) {
    ASSERT_EQ(drawn.size(), software.size());
    const Difference d = compare(software, drawn);
    ::testing::Test::RecordProperty("worst", d.worst);
    const std::string figures = "worst " + std::to_string(d.worst) + ", " + std::to_string(100 * d.shareBeyond) +
                                " % beyond " + std::to_string(kLevels) + " levels, mean " + std::to_string(d.mean) +
                                ", on " + renderer.toStdString();
    EXPECT_LT(d.shareBeyond, kEdgeShare) << figures;
    EXPECT_LT(d.mean, kMeanLevels) << figures;
    std::cout << name << ": " << figures << "\n";
    if (::testing::Test::HasFailure()) {
        software.save(QStringLiteral("/tmp/gpu-%1-software.png").arg(name));
        drawn.save(QStringLiteral("/tmp/gpu-%1-gpu.png").arg(name));
    }
}

}  // namespace corvatune::gputest
