#pragma once

#include <string>

#include "model/AppModel.h"

namespace corvatune::testing {

/// Run with this flag, the test binary builds a model from the default settings file, prints
/// `describeSettings` and exits: the second process of the settings round trip.
inline constexpr const char* kPrintSettingsFlag = "--print-settings";

/// The eight persisted settings on one line.
std::string describeSettings(const AppModel& model);
/// The path of the running test binary.
std::string selfExecutable();

}  // namespace corvatune::testing
