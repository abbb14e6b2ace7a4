/*
 * Supplies the dark colours of pop-ups in two independent forms, a style sheet for menus and a
 * palette for dialogs.
 */
#include "ui/theme/DarkChrome.h"

#include "ui/theme/Theme.h"

namespace corvatune {

QString menuStyleSheet() {
    return QStringLiteral(
        "QMenu { background: rgb(28, 28, 34); color: rgba(255, 255, 255, 240); border: 1px solid rgba(255, 255, 255, 36);"
        " border-radius: 8px; padding: 4px; }"
        "QMenu::item { padding: 4px 18px 4px 8px; border-radius: 4px; }"
        "QMenu::item:selected { background: rgba(255, 255, 255, 36); }"
        "QMenu::indicator { width: 14px; height: 14px; }"
        "QMenu::separator { height: 1px; background: rgba(255, 255, 255, 24); margin: 4px 6px; }");
}

QPalette dialogPalette() {
    // Starts from the application's default palette, so roles not set below keep its colours.
    QPalette palette;
    // No colour group is named here or below, so the colours apply to active, inactive and
    // disabled widgets alike.
    palette.setColor(QPalette::Window, Theme::bg);
    palette.setColor(QPalette::WindowText, Theme::text);
    palette.setColor(QPalette::Text, Theme::text);
    palette.setColor(QPalette::Base, QColor(28, 28, 34));
    palette.setColor(QPalette::Button, QColor(40, 40, 48));
    palette.setColor(QPalette::ButtonText, Theme::text);
    palette.setColor(QPalette::Highlight, QColor(255, 255, 255, 60));
    palette.setColor(QPalette::HighlightedText, Theme::text);
    return palette;
}

}  // namespace corvatune
