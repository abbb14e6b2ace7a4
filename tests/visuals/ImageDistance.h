#pragma once

// How far apart two pictures of the same size are: the largest difference of any one channel
// (alpha included) at any pixel, in levels of 255.
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace corvatune::visualstest {

inline int channelDistance(QRgb p, QRgb q) {
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                     std::abs(qAlpha(p) - qAlpha(q))});
}

inline int worstChannelDistance(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) worst = std::max(worst, channelDistance(a.pixel(x, y), b.pixel(x, y)));
    }
    return worst;
}

}  // namespace corvatune::visualstest
