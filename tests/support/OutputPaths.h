#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/audio/PortAudioBackend.h"
#include "platform/audio/SoundServerBackend.h"

namespace corvatune::testing {

/// The two ways the program reaches a sound server: natively through libpulse, and through
/// PortAudio and ALSA's pulse plugin (what plays where libpulse has no server). Tests of timing
/// and recovery run through both.
struct OutputPath {
    std::string name;
    std::function<std::unique_ptr<AudioBackend>()> make;

    friend std::ostream& operator<<(std::ostream& out, const OutputPath& path) { return out << path.name; }
};

inline const OutputPath kOutputPaths[] = {
    {"SoundServer", [] { return std::unique_ptr<AudioBackend>(std::make_unique<SoundServerBackend>()); }},
    {"PortAudio", [] { return std::unique_ptr<AudioBackend>(std::make_unique<PortAudioBackend>()); }},
};

/// Names parameterised tests after the path.
inline std::string outputPathName(const ::testing::TestParamInfo<OutputPath>& info) { return info.param.name; }

}  // namespace corvatune::testing
