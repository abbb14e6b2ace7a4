#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace corvatune::testing {

/// A JACK client that records what reaches its MIDI input, each event at its time on JACK's
/// clock: the time of its frame within its cycle.
/// Thread-safety: one owner thread; the process callback on JACK's thread only appends to a
/// store made in advance.
class MidiRecorder {
public:
    struct Event {
        std::int64_t micros = 0;  ///< JACK's clock (jack_get_time)
        std::uint8_t status = 0, data1 = 0, data2 = 0;
    };

    MidiRecorder() = default;
    ~MidiRecorder();
    MidiRecorder(const MidiRecorder&) = delete;
    MidiRecorder& operator=(const MidiRecorder&) = delete;

    /// Opens the client "recorder" with its input port "in"; false with `error` set.
    bool open(std::string& error);
    /// Waits until `port` exists and connects it to the input; the JACK time of the connection,
    /// or 0 when it never appeared.
    std::int64_t connectFrom(const std::string& port, double timeoutSeconds);
    /// Stops recording and hands over the events.
    std::vector<Event> stop();
    /// The length of a cycle in microseconds.
    double periodMicros() const;

private:
    static int process(unsigned frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<Event> events_ = std::vector<Event>(100'000);
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> recording_{true};
};

}  // namespace corvatune::testing
