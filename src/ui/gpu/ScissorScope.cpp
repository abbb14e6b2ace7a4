/*
 * Limits drawing to a rectangle for as long as the object lives: the constructor turns the scissor
 * test on, the destructor turns it off.
 */
#include "ui/gpu/ScissorScope.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>

namespace corvatune {

// GL counts rows up from the bottom.
ScissorScope::ScissorScope(const QRectF& rect, QSizeF size, double pixelRatio) {
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    // Each edge is rounded, not the size, so neighbours sharing an edge meet exactly.
    const QRect pixels(QPoint(static_cast<int>(std::lround(rect.left() * pixelRatio)),
                              static_cast<int>(std::lround(rect.top() * pixelRatio))),
                       QPoint(static_cast<int>(std::lround(rect.right() * pixelRatio)) - 1,
                              static_cast<int>(std::lround(rect.bottom() * pixelRatio)) - 1));
    const int height = static_cast<int>(std::lround(size.height() * pixelRatio));
    gl->glEnable(GL_SCISSOR_TEST);
    // Height 150, top 15, bottom 44 gives y = 105, 30 rows high.
    gl->glScissor(pixels.left(), height - pixels.bottom() - 1, pixels.width(), pixels.height());
}

ScissorScope::~ScissorScope() { QOpenGLContext::currentContext()->functions()->glDisable(GL_SCISSOR_TEST); }

}  // namespace corvatune
