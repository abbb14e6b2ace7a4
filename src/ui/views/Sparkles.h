#pragma once

#include <QPointF>

#include "ui/views/VisualizerLayout.h"

class QPainter;

namespace corvatune {

/// The drifting sparkles of the full visualiser: 42 dots at fixed scattered places whose
/// brightness pattern changes 14 times a second and only shows while the hats flash.
/// Pure functions; any thread owning the painter.
struct Sparkles {
    static constexpr int kCount = 42;
    static constexpr double kDiameter = 2.6;

    static QPointF position(const VisualizerLayout& layout, int index);
    /// Faintly visible at rest (0.05), up to 0.8 on a full hat flash.
    static double opacity(int index, double time, double hat);

    static void paint(QPainter& painter, const VisualizerLayout& layout, double time, double hat);
};

}  // namespace corvatune
