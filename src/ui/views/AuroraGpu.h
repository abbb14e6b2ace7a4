#pragma once

#include <QSizeF>

#include "ui/gpu/SurfaceProgram.h"
#include "ui/views/AuroraBackground.h"

namespace corvatune {

/// The full player's window background on the GPU: the ground, both glows and the shade worked
/// out together for each pixel and laid down in one pass, from the same glows as the software
/// drawing (AuroraBackground). It covers the whole surface every frame, so it is the one layer
/// whose cost grows with the window's pixels: one cheap pass rather than four blended ones.
///
/// Threads: main thread, with the surface's context current in `draw` and `release`.
class AuroraGpu {
public:
    AuroraGpu();
    /// Fills a surface of `size` logical pixels at `pixelRatio` with the background at `inputs`.
    void draw(const AuroraBackground::Inputs& inputs, QSizeF size, double pixelRatio);
    void release();

private:
    SurfaceProgram program_;
};

}  // namespace corvatune
