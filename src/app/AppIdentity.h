#pragma once

#include "platform/ApplicationId.h"

namespace corvatune {

/// Names the application for the desktop (the id above) and gives its windows the program's icon.
/// Main thread, once the QGuiApplication exists and before the first window shows.
void applyDesktopIdentity();

}  // namespace corvatune
