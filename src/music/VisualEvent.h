#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "music/Instrument.h"
#include "sensing/SystemMetrics.h"

namespace corvatune {

/// Something the screen shows at the moment it is heard. The sequencer pushes these into the live
/// state a little ahead of time; a view frame applies them once `time` has come.
/// A plain value record: safe to copy between threads.
struct VisualEvent {
    /// A sixteenth-note step starts.
    struct Step {
        std::int64_t index = 0;  ///< position in the bar, 0…15
        std::int64_t bar = 0;
        double bpm = 0;
        SystemMetrics metrics;
        std::string chord;
        bool idle = false;
    };

    /// An instrument sounds on a step.
    struct Hit {
        Instrument instrument = Instrument::kick;
        std::int64_t step = 0;  ///< 0…15
        float velocity = 0;
    };

    /// A CPU core's melody key sounds.
    struct Core {
        std::int64_t core = 0;
        float strength = 0;
    };

    using Kind = std::variant<Step, Hit, Core>;

    double time = 0;  ///< host-clock seconds at which the event is due
    Kind kind;
};

}  // namespace corvatune
