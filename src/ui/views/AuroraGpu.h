#pragma once

#include <QSizeF>
#include <vector>

#include "ui/gpu/SurfaceProgram.h"
#include "ui/views/AuroraBackground.h"

namespace corvatune {

/// The full player's window background on the GPU: the ground, both glows and the shade worked
/// out together, from the same glows as the software drawing (AuroraBackground), and laid down
/// opaque in one pass. It covers the whole surface every frame, so its cost per pixel is the
/// one that grows with the window: it is the least a rasteriser can spend, a colour interpolated
/// across cells whose corners hold the exact picture.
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
    std::vector<float> vertices_;  // position, then premultiplied colour
};

}  // namespace corvatune
