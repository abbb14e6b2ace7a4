#pragma once

#include <memory>
#include <string>

#include "midi/LiveMidiSender.h"
#include "platform/midi/JackMidiOutput.h"

namespace corvatune {

/// Live MIDI out as the program switches it: the score's listener, which the conductor keeps for
/// its whole life, and the JACK connection behind it, made and dropped while the music plays.
///
/// Thread-safety: `listener` is heard on the conductor's queue; everything else on the owning
/// (main) thread. It must outlive the conductor that hears it.
class LiveMidiOut {
public:
    LiveMidiOut() = default;
    ~LiveMidiOut() { turnOff(); }
    LiveMidiOut(const LiveMidiOut&) = delete;
    LiveMidiOut& operator=(const LiveMidiOut&) = delete;

    ScoreListener& listener() { return sender_; }

    /// Connects to the JACK server; empty when it plays, else one line saying why not.
    std::string turnOn() {
        if (output_) return {};
        std::string error;
        output_ = JackMidiOutput::open(error);
        if (!output_) return error;
        sender_.setOutput(output_.get());
        return {};
    }

    void turnOff() {
        sender_.setOutput(nullptr);
        output_.reset();
    }

    bool isOn() const { return output_ != nullptr; }

    /// True once when the server it played on has gone away; it is off from then on.
    bool checkLost() {
        if (!output_ || !output_->lost()) return false;
        turnOff();
        return true;
    }

private:
    LiveMidiSender sender_;
    std::unique_ptr<JackMidiOutput> output_;
};

}  // namespace corvatune
