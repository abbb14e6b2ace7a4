/*
 * Picks the audio back end by asking for a sound server first and taking PortAudio when none
 * answers. If silence is allowed, the pick must also pass a trial start with a renderer that
 * writes zeros, or a paced offline back end replaces it.
 */
#include "platform/audio/AudioOutputChoice.h"

#include "platform/audio/PacedOfflineBackend.h"
#include "platform/audio/PortAudioBackend.h"
#include "platform/audio/PulseAudioBackend.h"
#include "platform/audio/SoundServer.h"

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

bool opensAStream(AudioBackend& backend) {
    SilentRenderer silence;
    // start returns a failure description, so a value means it did not open. On success, stop must
    // return before `silence` goes out of scope, as the audio thread still uses it.
    if (backend.start(AudioStreamFormat{}, silence)) return false;
    backend.stop();
    return true;
}

}  // namespace

ChosenAudioOutput chooseAudioOutput(const std::string& outputName, bool allowSilent) {
    ChosenAudioOutput chosen;
    if (const std::optional<SoundServerState> server = querySoundServer()) {
        chosen.backend = std::make_unique<PulseAudioBackend>(outputName);
        chosen.description = "sound server, native (" + server->serverName + " " + server->serverVersion + ")";
    } else {
        chosen.backend = std::make_unique<PortAudioBackend>();
        chosen.description = chosen.backend->kind();
    }
    // Without allowSilent the test ends here and no trial stream is opened.
    if (!allowSilent || opensAStream(*chosen.backend)) return chosen;
    chosen.backend = std::make_unique<PacedOfflineBackend>();
    chosen.description = chosen.backend->kind();
    chosen.audible = false;
    return chosen;
}

}  // namespace corvatune
