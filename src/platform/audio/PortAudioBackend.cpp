#include "platform/audio/PortAudioBackend.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <limits>

#include "platform/HostClock.h"

namespace corvatune {
namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
void ignoreJackMessage(const char*) {}

/// PortAudio's device probing makes ALSA and JACK print pages of noise on machines without
/// sound. Both libraries take a message handler, so only their own messages are dropped. (Pointing
/// the process's stderr elsewhere for the probe, as a shortcut, would also swallow what other
/// threads write meanwhile, and hand /dev/null to anyone duplicating stderr in that moment.)
void quietenSoundLibraries() {
    snd_lib_error_set_handler(&ignoreAlsaMessage);
    // JACK comes in through PortAudio, not through this program: look its handlers up where a
    // PortAudio built with JACK has loaded it, and do without when it has not.
    using MessageHandlerSetter = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"}) {
        if (auto set = reinterpret_cast<MessageHandlerSetter>(dlsym(RTLD_DEFAULT, name))) set(&ignoreJackMessage);
    }
    setenv("JACK_NO_START_SERVER", "1", 0);
}

/// PortAudio built with JACK opens a JACK client of its own on a running server, although this
/// program plays through ALSA; once that server dies, Pa_Terminate fails an assertion closing the
/// client and aborts the program. While PortAudio starts, the JACK server it would look for is
/// named as one that does not exist, so its JACK host API stays out. (Live MIDI out opens its own
/// JACK client, with the environment as it was.)
class JackHiddenFromPortAudio {
public:
    JackHiddenFromPortAudio() {
        if (const char* name = std::getenv(kVariable)) saved_ = name;
        setenv(kVariable, "corvatune-no-server-for-portaudio", 1);
    }
    ~JackHiddenFromPortAudio() {
        if (saved_) {
            setenv(kVariable, saved_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }
    JackHiddenFromPortAudio(const JackHiddenFromPortAudio&) = delete;
    JackHiddenFromPortAudio& operator=(const JackHiddenFromPortAudio&) = delete;

private:
    static constexpr const char* kVariable = "JACK_DEFAULT_SERVER";
    std::optional<std::string> saved_;
};

bool initializePortAudio() {
    static const bool quietened = [] {
        quietenSoundLibraries();
        return true;
    }();
    (void)quietened;
    const JackHiddenFromPortAudio hidden;
    return Pa_Initialize() == paNoError;
}

PaDeviceIndex findDevice(const std::string& name) {
    if (name.empty()) return Pa_GetDefaultOutputDevice();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0 && name == info->name) return i;
    }
    return paNoDevice;
}

std::string describe(PaError error) {
    if (error == paDeviceUnavailable || error == paInvalidDevice) return "the audio output device is unavailable.";
    std::string text = Pa_GetErrorText(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text + ".";
}

}  // namespace

struct PortAudioBackend::Callbacks {
    static int render(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo,
                      PaStreamCallbackFlags status, void* userData) CORVATUNE_NONBLOCKING {
        auto& self = *static_cast<PortAudioBackend*>(userData);
        // The device ran dry before this block: the listener heard a gap.
        if ((status & paOutputUnderflow) != 0) self.underruns_.fetch_add(1, std::memory_order_relaxed);
        AudioRenderTime time;
        time.firstFrame = self.watcher_.framesRendered();
        time.hostSeconds = HostClock::nowSeconds();
        // PortAudio's times are on another clock: only their difference means anything here.
        const double delay = timeInfo ? timeInfo->outputBufferDacTime - timeInfo->currentTime : -1.0;
        const bool priming = self.watcher_.blocksRendered() < 3;
        time.outputDelay = (!priming && delay > 0.0 && delay < 1.0) ? delay : std::numeric_limits<double>::quiet_NaN();
        auto* channels = static_cast<float* const*>(output);
        self.renderer_->render(channels, self.format_.channelCount, static_cast<std::uint32_t>(frames), time);
        self.watcher_.blockRendered(static_cast<std::int64_t>(frames));
        return paContinue;
    }

    static void finished(void* userData) {
        auto& self = *static_cast<PortAudioBackend*>(userData);
        self.watcher_.streamFinished();
    }
};

PortAudioBackend::PortAudioBackend(std::string deviceName)
    : deviceName_(std::move(deviceName)), latency_(std::numeric_limits<double>::quiet_NaN()) {}

PortAudioBackend::~PortAudioBackend() {
    stop();
    releasePortAudio();
}

void PortAudioBackend::setStreamEndHandler(StreamEndHandler handler) { watcher_.setHandler(std::move(handler)); }

bool PortAudioBackend::isRunning() const { return stream_ != nullptr && !watcher_.hasEnded(); }

double PortAudioBackend::outputLatency() const { return isRunning() ? latency_ : std::numeric_limits<double>::quiet_NaN(); }

std::optional<std::string> PortAudioBackend::start(const AudioStreamFormat& format, AudioRenderer& renderer) {
    if (isRunning()) return std::string("the audio stream is already running.");
    stop();  // a stream that ended on its own is still open
    if (!initialized_) {
        initialized_ = initializePortAudio();
        if (!initialized_) return std::string("the audio system could not be initialised.");
    }
    format_ = format;
    renderer_ = &renderer;
    if (auto error = openStream(format)) {
        // PortAudio lists devices only when it initialises: start afresh next time.
        releasePortAudio();
        return error;
    }
    const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
    latency_ = info ? info->outputLatency : std::numeric_limits<double>::quiet_NaN();
    renderer.streamWillStart(format.sampleRate, latency_);
    watcher_.watch(format.sampleRate);
    Pa_SetStreamFinishedCallback(stream_, &Callbacks::finished);
    if (const PaError error = Pa_StartStream(stream_); error != paNoError) {
        watcher_.stop();
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        releasePortAudio();
        return describe(error);
    }
    return std::nullopt;
}

std::optional<std::string> PortAudioBackend::openStream(const AudioStreamFormat& format) {
    const PaDeviceIndex device = findDevice(deviceName_);
    if (device == paNoDevice) return std::string("no audio output device is available.");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = static_cast<int>(format.channelCount);
    output.sampleFormat = paFloat32 | paNonInterleaved;
    // At least the least latency, more when the device suggests it.
    output.suggestedLatency = std::max(kLeastOutputLatency, info ? info->defaultHighOutputLatency : 0.0);
    PaStream* stream = nullptr;
    const PaError error = Pa_OpenStream(&stream, nullptr, &output, format.sampleRate, format.framesPerBlock,
                                        paClipOff, &Callbacks::render, this);
    if (error != paNoError) return describe(error);
    // Real-time scheduling for the callback thread where the system allows it (it quietly stays
    // at normal priority otherwise): a busy machine then delays the audio less.
    PaAlsa_EnableRealtimeScheduling(stream, 1);
    stream_ = stream;
    return std::nullopt;
}

void PortAudioBackend::stop() {
    watcher_.stop();
    if (stream_ != nullptr) {
        // Abort, not stop: stopping drains the device queue for up to a second and a half.
        Pa_AbortStream(stream_);
        Pa_CloseStream(stream_);
        stream_ = nullptr;
    }
    latency_ = std::numeric_limits<double>::quiet_NaN();
}

void PortAudioBackend::releasePortAudio() {
    if (!initialized_) return;
    Pa_Terminate();
    initialized_ = false;
}

}  // namespace corvatune
