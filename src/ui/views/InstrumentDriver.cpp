/*
 * Picks each instrument's driver text from fixed literals, so the returned view stays valid for
 * the program's life; only the bass and keys texts depend on the topology.
 */
#include "ui/views/InstrumentDriver.h"

#include "sensing/CoreTopology.h"

namespace corvatune {

std::string_view driver(Instrument instrument, const CoreTopology& topology) {
    // One core of each kind is enough; with either count at zero, both core-specific texts fall
    // back.
    const bool mixedCores = topology.performanceCount() >= 1 && topology.efficiencyCount() >= 1;
    switch (instrument) {
        case Instrument::kick:
            return "CPU load";
        case Instrument::bass:
            return mixedCores ? "E-cores" : "CPU load";
        case Instrument::snare:
        case Instrument::hat:
            return "Memory";
        case Instrument::keys:
            return mixedCores ? "P-cores" : "CPU cores";
        case Instrument::pad:
            return "System";
    }
    return "";
}

std::string_view driver(Instrument instrument) { return driver(instrument, CoreTopology::current()); }

}  // namespace corvatune
