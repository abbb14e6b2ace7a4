#include "app/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>

namespace corvatune {

void applyDesktopIdentity() {
    const QString id = QString::fromLatin1(kApplicationId);
    QGuiApplication::setDesktopFileName(id);
    // The bitmaps built into the program, one folder per size, whatever sizes the build made; a
    // build without them leaves the theme's icon alone.
    QIcon icon;
    for (const QString& folder : QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs)) {
        const int size = folder.toInt();
        const QString file = QStringLiteral(":/icons/%1/%2.png").arg(folder, id);
        if (size > 0 && QFile::exists(file)) icon.addFile(file, QSize(size, size));
    }
    if (!icon.isNull()) QGuiApplication::setWindowIcon(icon);
}

}  // namespace corvatune
