/*
 * Sends timed MIDI messages through a JACK port. The producer's thread shifts each message from
 * the host clock to JACK's and pushes it into the scheduler; JACK's thread calls process each
 * cycle, which hands the scheduler the cycle's time span and a sink over the port's buffer. The
 * scheduler is where the two threads meet, while the clock offset belongs to the producer alone. A
 * server shutdown reaches the object as one atomic flag.
 */
#include "platform/midi/JackMidiOutput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstdint>

#include "platform/HostClock.h"

namespace corvatune {
namespace {

void quiet(const char*) {}

/// The port buffer of one cycle.
class JackPortSink final : public MidiCycleSink {
public:
    explicit JackPortSink(void* buffer) : buffer_(buffer) {}
    bool write(std::uint32_t frame, const std::array<std::uint8_t, 3>& message) noexcept CORVATUNE_NONBLOCKING override {
        // JACK returns nonzero when the event does not go into the buffer, for instance for lack
        // of space; the scheduler sees that as false.
        return jack_midi_event_write(buffer_, frame, message.data(), message.size()) == 0;
    }

private:
    void* buffer_;
};

}  // namespace

std::unique_ptr<JackMidiOutput> JackMidiOutput::open(std::string& error) {
    // libjack prints its failures itself; the program says in one line what they mean.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kClientName, JackNoStartServer, &status);
    if (client == nullptr) {
        error = (status & JackServerFailed) != 0 ? "no JACK server is running" : "cannot connect to the JACK server";
        return nullptr;
    }
    // From here the object owns the client, so each early return below closes it through the
    // destructor.
    std::unique_ptr<JackMidiOutput> output(new JackMidiOutput());
    output->client_ = client;
    output->port_ = jack_port_register(client, kPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (output->port_ == nullptr) {
        error = "cannot create a MIDI port on the JACK server";
        return nullptr;
    }
    // Callbacks have to be registered before activation. They keep the raw object pointer, which
    // stays valid when the unique_ptr moves to the caller.
    jack_set_process_callback(client, &JackMidiOutput::process, output.get());
    jack_on_info_shutdown(
        client, [](jack_status_t code, const char* reason, void* self) { shutDown(code, reason, self); }, output.get());
    if (jack_activate(client) != 0) {
        error = "the JACK server refused to run the MIDI port";
        return nullptr;
    }
    return output;
}

bool JackMidiOutput::send(const TimedMidiMessage& message) {
    TimedMidiMessage onJackClock = message;
    onJackClock.hostTimeNanos += clockOffset();
    return scheduler_.push(onJackClock);
}

std::int64_t JackMidiOutput::clockOffset() {
    constexpr std::int64_t kRefreshNanos = 500'000'000;
    const std::int64_t now = HostClock::nowNanos();
    // Zero forces the first measurement. After that, a message 400 ms after the last one reuses
    // the offset, and one at 500 ms measures again.
    if (offsetMeasuredAt_ != 0 && now - offsetMeasuredAt_ < kRefreshNanos) return clockOffset_;
    // JACK's clock read between two reads of the host clock, a few times: the pair read closest
    // together was not interrupted, and gives the distance to within a microsecond. (A thread
    // preempted between two plain reads would move every note it sends by the time it lost.)
    std::int64_t narrowest = INT64_MAX;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int64_t before = HostClock::nowNanos();
        const auto jack = static_cast<std::int64_t>(jack_get_time()) * 1000;
        const std::int64_t after = HostClock::nowNanos();
        if (after - before >= narrowest) continue;
        narrowest = after - before;
        // JACK's reading is compared with the midpoint of the two host reads. With before = 1000,
        // after = 3000 and jack = 50000, the offset is 50000 - 1000 - 1000 = 48000 ns.
        clockOffset_ = jack - before - (after - before) / 2;
    }
    offsetMeasuredAt_ = now;
    return clockOffset_;
}

JackMidiOutput::~JackMidiOutput() {
    if (client_ == nullptr) return;
    // Once the server has shut down there is nothing to deactivate, but the client handle still
    // has to be closed.
    if (!lost()) jack_deactivate(client_);
    jack_client_close(client_);
}

int JackMidiOutput::process(unsigned frames, void* self) noexcept CORVATUNE_NONBLOCKING {
    auto& output = *static_cast<JackMidiOutput*>(self);
    void* buffer = jack_port_get_buffer(output.port_, frames);
    // The buffer must be cleared every cycle before writing, even when nothing is due, or old
    // events could remain in it.
    jack_midi_clear_buffer(buffer);
    jack_nframes_t firstFrame = 0;
    jack_time_t start = 0, next = 0;
    float periodMicros = 0;
    if (jack_get_cycle_times(output.client_, &firstFrame, &start, &next, &periodMicros) != 0) {
        start = jack_frames_to_time(output.client_, jack_last_frame_time(output.client_));
        next = start + static_cast<jack_time_t>(periodMicros > 0 ? periodMicros : 0);
    }
    JackPortSink sink(buffer);
    // JACK counts microseconds and the scheduler nanoseconds, the unit that send's shifted times
    // are in.
    const MidiCycle cycle{static_cast<std::int64_t>(start) * 1000, static_cast<std::int64_t>(next) * 1000, frames};
    output.scheduler_.render(cycle, sink);
    return 0;
}

void JackMidiOutput::shutDown(int, const char*, void* self) {
    static_cast<JackMidiOutput*>(self)->lost_.store(true, std::memory_order_release);
}

}  // namespace corvatune
