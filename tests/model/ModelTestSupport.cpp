/*
 * Writes a model's settings as one line of text, so that two processes can compare them, and finds
 * the binary to run as the second.
 */
#include "ModelTestSupport.h"

#include <unistd.h>

#include "model/SettingsRestore.h"

namespace corvatune::testing {

std::string describeSettings(const AppModel& model) {
    return "volume=" + formatSettingNumber(model.music().volume()) + " sensitivity=" + formatSettingNumber(model.music().sensitivity()) +
           " rootPC=" + std::to_string(model.music().rootPC()) + " scale=" + std::string(displayName(model.music().scale())) +
           " autoBPM=" + std::string(formatSettingBool(model.music().autoBPM())) +
           " manualBPM=" + formatSettingNumber(model.music().manualBPM()) +
           " miniOnTop=" + std::string(formatSettingBool(model.window().miniOnTop())) +
           " idleFade=" + std::string(formatSettingBool(model.music().idleFade()));
}

std::string selfExecutable() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure returns -1 and gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace corvatune::testing
