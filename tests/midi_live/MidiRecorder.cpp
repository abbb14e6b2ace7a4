/*
 * Collects three-byte MIDI messages on JACK's process thread and hands them to the owner's thread
 * without a lock. `open` has to succeed before the other calls, because they use the client handle
 * unchecked. `process` fills a slot of the preallocated vector and only then raises `count_`, so
 * `stop` copies finished entries alone.
 */
#include "MidiRecorder.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace corvatune::testing {

MidiRecorder::~MidiRecorder() {
    // This also cleans up after an `open` that failed late, since that leaves `client_` set.
    if (client_ != nullptr) jack_client_close(client_);
}

bool MidiRecorder::open(std::string& error) {
    jack_status_t status{};
    client_ = jack_client_open("recorder", JackNoStartServer, &status);
    if (client_ == nullptr) {
        error = "cannot open a JACK client, status " + std::to_string(status);
        return false;
    }
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &MidiRecorder::process, this);
    // The null check comes first, so a client without a port is never activated and `process`
    // never runs with a null port.
    if (port_ == nullptr || jack_activate(client_) != 0) {
        error = "cannot activate the recorder";
        return false;
    }
    return true;
}

std::int64_t MidiRecorder::connectFrom(const std::string& port, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A port can exist before its client is active, and JACK refuses to connect it then, so a
        // refused connection is retried just like a missing port.
        if (jack_port_by_name(client_, port.c_str()) != nullptr &&
            jack_connect(client_, port.c_str(), jack_port_name(port_)) == 0) {
            return static_cast<std::int64_t>(jack_get_time());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

std::vector<MidiRecorder::Event> MidiRecorder::stop() {
    recording_.store(false);
    // A callback already past its `recording_` check may still append, but only at or beyond the
    // count read here, and the vector never reallocates.
    std::vector<Event> events(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(count_.load()));
    return events;
}

double MidiRecorder::periodMicros() const {
    jack_nframes_t frames = 0;
    jack_time_t start = 0, next = 0;
    float period = 0;
    jack_get_cycle_times(client_, &frames, &start, &next, &period);
    return period;
}

int MidiRecorder::process(unsigned frames, void* self) {
    auto& recorder = *static_cast<MidiRecorder*>(self);
    void* buffer = jack_port_get_buffer(recorder.port_, frames);
    if (!recorder.recording_.load()) return 0;
    jack_nframes_t first = 0;
    jack_time_t start = 0, next = 0;
    float period = 0;
    if (jack_get_cycle_times(recorder.client_, &first, &start, &next, &period) != 0) return 0;
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        const std::size_t at = recorder.count_.load(std::memory_order_relaxed);
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3 || at == recorder.events_.size()) continue;
        // Scales the frame offset by the cycle's measured length: in a 512-frame cycle of 11610
        // µs, frame 256 lies 5805 µs after the start.
        const double offset = static_cast<double>(event.time) * static_cast<double>(next - start) / frames;
        recorder.events_[at] = {static_cast<std::int64_t>(start) + static_cast<std::int64_t>(offset), event.buffer[0],
                                event.buffer[1], event.buffer[2]};
        recorder.count_.store(at + 1, std::memory_order_release);
    }
    return 0;
}

}  // namespace corvatune::testing
