#include "ui/views/PictureTileGpu.h"

#include "ui/gpu/ScissorScope.h"
#include "ui/gpu/SurfaceProgram.h"

namespace corvatune {

// The picture is drawn straight onto the surface, cut to the tile's rounded shape. The widget
// paints it into a layer of its own first, where the ribbon's light adds into the tile's dark
// fill and its alpha hides what lies beneath: so before the fill, the ground under the ribbon is
// thinned as much as the layer would hide of it. (Where the orb's soft rim lies under the ribbon
// the two still differ by a few levels.) A layer of its own on the GPU would cost a software
// rasteriser a finished frame per switch of framebuffer, many times what the whole scene costs.
void PictureTileGpu::draw(const VisualizerCanvas::Frame& frame, const QRectF& tile, const FillShape& backdrop,
                          QSizeF size, double pixelRatio) {
    if (tile.isEmpty()) return;
    const SurfaceProgram::ClipScope rounded(tile, backdrop.radius);
    const ScissorScope cut(tile, size, pixelRatio);
    const double through = 1.0 - backdrop.first.alphaF();
    picture_.thinUnderRibbon(frame, tile.size(), tile.topLeft(), true, true, size, pixelRatio,
                             through > 0 ? 1.0 / through : 1.0e6);
    shapes_.clear();
    shapes_.setOrigin(tile.topLeft());
    shapes_.add(backdrop);
    shapes_.draw(size, pixelRatio);
    picture_.draw(frame, tile.size(), tile.topLeft(), true, true, size, pixelRatio);
}

void PictureTileGpu::release() {
    shapes_.release();
    picture_.release();
}

}  // namespace corvatune
