#pragma once

#include <QFont>

namespace corvatune {

/// The system font at a size in layout points (one point = one device-independent pixel, the unit
/// of every size in the views) and a weight. Qt sizes fonts in typographic points at 96 dpi, so
/// the size is converted here once for everyone. Main thread (QFont is not shared across threads).
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);

}  // namespace corvatune
