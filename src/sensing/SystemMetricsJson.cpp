/*
 * Turns one measurement into a JSON object keyed by the field names; the ordered type keeps the
 * entries as listed here, where plain nlohmann::json would sort them by key.
 */
#include "sensing/SystemMetricsJson.h"

#include <nlohmann/json.hpp>

namespace corvatune {

nlohmann::ordered_json toJson(const SystemMetrics& m) {
    return {
        {"cpu", m.cpu},
        {"externalCPU", m.externalCPU},
        {"cores", m.cores},
        {"ramUsed", m.ramUsed},
        {"ramUsedGB", m.ramUsedGB},
        {"ramTotalGB", m.ramTotalGB},
        {"ramWiredGB", m.ramWiredGB},
        {"ramCompressedGB", m.ramCompressedGB},
        {"swapUsedGB", m.swapUsedGB},
        {"pressure", m.pressure},
        {"memActivity", m.memActivity},
    };
}

}  // namespace corvatune
