#pragma once

#include "platform/audio/AudioBackend.h"

namespace corvatune {

/// The back end of a machine without audio output: every start fails with one clear reason.
/// Thread-safety: as AudioBackend.
class NoAudioBackend final : public AudioBackend {
public:
    static constexpr const char* kReason = "no audio output is available.";

    std::optional<std::string> start(const AudioStreamFormat&, AudioRenderer&) override { return std::string(kReason); }
    void stop() override {}
    bool isRunning() const override { return false; }
    double outputLatency() const override;
    void setStreamEndHandler(StreamEndHandler) override {}
    const char* kind() const override { return "none"; }
};

}  // namespace corvatune
