/*
 * Overrides the colours of the current tooltip palette and keeps its other roles.
 */
#include "ui/theme/ToolTipStyle.h"

#include <QPalette>
#include <QToolTip>

#include "ui/theme/Typography.h"

namespace corvatune {

void installToolTipStyle() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 36));
    palette.setColor(QPalette::ToolTipText, QColor(255, 255, 255, 235));
    // The window roles repeat the tooltip pair, so a style reading either gets the same colours.
    palette.setColor(QPalette::Window, QColor(30, 30, 36));
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
    QToolTip::setPalette(palette);
    QToolTip::setFont(systemFont(11.0));
}

}  // namespace corvatune
