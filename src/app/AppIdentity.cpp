#include "app/AppIdentity.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>

namespace corvatune {

void applyDesktopIdentity() {
    const QString id = QString::fromLatin1(kApplicationId);
    QGuiApplication::setDesktopFileName(id);
    // The bitmaps built into the program; a build without them leaves the theme's icon alone.
    QIcon icon;
    for (const int size : {48, 64, 128, 256}) {
        const QString file = QStringLiteral(":/icons/%1/%2.png").arg(size).arg(id);
        if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

}  // namespace corvatune
