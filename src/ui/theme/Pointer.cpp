/*
 * Gives a widget the pointing-hand cursor by setting its cursor property.
 */
#include "ui/theme/Pointer.h"

#include <QWidget>

namespace corvatune {

void pointer(QWidget* widget) { widget->setCursor(Qt::PointingHandCursor); }

}  // namespace corvatune
