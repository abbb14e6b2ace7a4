#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/midi/MidiCycleScheduler.h"
#include "platform/midi/MidiOutput.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace corvatune {

/// Live MIDI out through a JACK server (jackd, or PipeWire's JACK): a client named "corvatune"
/// with one MIDI output port, "out". Each message is written at the frame of its host-clock time
/// within the JACK cycle that holds it. JACK keeps its own microsecond clock (jackd 1.9 reads
/// CLOCK_MONOTONIC_RAW, which drifts from the host clock by parts per million and here stood
/// 180 ms apart), so each message's time is moved onto JACK's clock as it is sent, by the two
/// clocks' distance measured again twice a second.
/// It never starts a server, and libjack's own messages are silenced: the caller says in one line
/// what went wrong. A server that shuts down while it plays only makes `lost` true.
///
/// Thread-safety: `open` and the destructor on the owning thread; `send` from one producer thread
/// (the conductor's queue); `lost` from any thread. The process callback runs on JACK's thread.
class JackMidiOutput final : public MidiOutput {
public:
    static constexpr const char* kClientName = "corvatune";
    static constexpr const char* kPortName = "out";

    /// Connects to the running server; nothing, with `error` set to one line, when it cannot.
    static std::unique_ptr<JackMidiOutput> open(std::string& error);
    ~JackMidiOutput() override;
    JackMidiOutput(const JackMidiOutput&) = delete;
    JackMidiOutput& operator=(const JackMidiOutput&) = delete;

    bool send(const TimedMidiMessage& message) override;
    bool lost() const override { return lost_.load(std::memory_order_acquire); }

private:
    JackMidiOutput() = default;
    static int process(unsigned frames, void* self) noexcept CORVATUNE_NONBLOCKING;
    static void shutDown(int status, const char* reason, void* self);
    /// JACK's clock less the host clock, in nanoseconds (the producer's thread).
    std::int64_t clockOffset();

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    MidiCycleScheduler scheduler_;
    std::atomic<bool> lost_{false};
    std::int64_t clockOffset_ = 0;
    std::int64_t offsetMeasuredAt_ = 0;  ///< host-clock nanoseconds; 0 = never
};

}  // namespace corvatune
