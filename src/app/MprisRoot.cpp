/*
 * Answers the root interface by running the two callbacks it was built with.
 */
#include "app/MprisRoot.h"

#include "app/AppIdentity.h"

namespace corvatune {

MprisRoot::MprisRoot(QObject* exported, std::function<void()> raise, std::function<void()> quit)
    : QDBusAbstractAdaptor(exported), raise_(std::move(raise)), quit_(std::move(quit)) {}

QString MprisRoot::identity() const { return QStringLiteral("Corvatune"); }

QString MprisRoot::desktopEntry() const { return QString::fromLatin1(kApplicationId); }

// A client can call this even though CanRaise is false, so an empty callback is ignored here.
void MprisRoot::Raise() {
    if (raise_) raise_();
}

void MprisRoot::Quit() {
    if (quit_) quit_();
}

}  // namespace corvatune
