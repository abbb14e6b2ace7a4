/*
 * Selects the output by a trial connection to the sound server, then falls back to PortAudio, and
 * to silent paced playback if the caller wants that and the device will not open. The connection
 * and the trial stream serve only to decide; the returned back end is not running.
 */
#include "platform/audio/DefaultOutput.h"

#include "platform/audio/PacedOfflineBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "platform/audio/SoundServerBackend.h"
#include "platform/audio/SoundServerConnection.h"

namespace corvatune {
namespace {

/// Lets a probe stream run without making a sound.
class SilentRenderer final : public AudioRenderer {
public:
    void streamWillStart(double, double) override {}
    void render(float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                const AudioRenderTime&) noexcept CORVATUNE_NONBLOCKING override {
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            for (std::uint32_t i = 0; i < frames; ++i) channels[c][i] = 0.0f;
        }
    }
};

bool opens(AudioBackend& backend) {
    SilentRenderer silence;
    // A returned string is a failure. After a successful start, stop ends rendering before the
    // local renderer is destroyed.
    if (backend.start(AudioStreamFormat{}, silence)) return false;
    backend.stop();
    return true;
}

bool soundServerAnswers() {
    SoundServerConnection connection;
    // The negation shows that connect's result tests false on success.
    return !connection.connect(1.0);
}

}  // namespace

std::string describeDefaultOutput() {
    return soundServerAnswers() ? SoundServerBackend::kKind : PortAudioBackend::kKind;
}

DefaultOutput openDefaultOutput(MissingOutput whenMissing, const std::string& outputName) {
    if (soundServerAnswers()) return {std::make_unique<SoundServerBackend>(outputName), true};
    auto device = std::make_unique<PortAudioBackend>();
    // With reportOnStart the device is returned unprobed, so its error surfaces at the caller's
    // own start.
    if (whenMissing == MissingOutput::reportOnStart || opens(*device)) return {std::move(device), true};
    return {std::make_unique<PacedOfflineBackend>(), false};
}

}  // namespace corvatune
