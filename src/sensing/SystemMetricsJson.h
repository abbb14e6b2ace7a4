#pragma once

#include <nlohmann/json_fwd.hpp>

#include "sensing/SystemMetrics.h"

namespace corvatune {

/// The figures as one JSON object under their field names, in declaration order. A figure that is
/// not a number is kept as it is; every writer of the object writes it as null.
/// Pure function; any thread.
nlohmann::ordered_json toJson(const SystemMetrics& metrics);

}  // namespace corvatune
