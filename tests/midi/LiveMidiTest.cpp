// Live MIDI out without a server: where the scheduler places timed messages within a cycle, what
// it keeps for later cycles, how overlapping notes of one key are ended, and what the sender
// makes of the score.

#include <gtest/gtest.h>

#include <vector>

#include "midi/LiveMidiSender.h"
#include "platform/midi/MidiCycleScheduler.h"

namespace corvatune {
namespace {

using Bytes = std::array<std::uint8_t, 3>;

struct Written {
    std::uint32_t frame;
    Bytes bytes;
    friend bool operator==(const Written&, const Written&) = default;
};

class RecordingSink final : public MidiCycleSink {
public:
    bool write(std::uint32_t frame, const Bytes& message) noexcept override {
        written.push_back({frame, message});
        return true;
    }
    std::vector<Written> written;
};

constexpr std::int64_t kMs = 1'000'000;
// 512 frames at 48 kHz: 10.666… ms a cycle.
constexpr std::uint32_t kFrames = 512;
constexpr std::int64_t kCycleNanos = 10'666'667;

MidiCycle cycleAt(std::int64_t start) { return {start, start + kCycleNanos, kFrames}; }

Bytes on(int key, int velocity = 100) { return {0x99, std::uint8_t(key), std::uint8_t(velocity)}; }
Bytes off(int key) { return {0x89, std::uint8_t(key), 0}; }

TEST(MidiCycleScheduler, PlacesEachMessageAtTheFrameOfItsTimeAndKeepsLaterOnesForTheirCycle) {
    const std::int64_t start = 5'000 * kMs;
    const struct {
        std::int64_t at;  // relative to the cycle's start
        int key;
        std::optional<std::uint32_t> frame;  // nothing: not in this cycle
    } cases[] = {
        {0, 36, 0},
        {kCycleNanos / 2, 38, 256},
        {-3 * kMs, 42, 0},  // already late: as soon as possible
        {kCycleNanos - 1, 44, 511},
        {kCycleNanos, 46, std::nullopt},  // the next cycle's first frame
        {5 * kCycleNanos, 39, std::nullopt},
    };
    MidiCycleScheduler scheduler;
    for (const auto& c : cases) ASSERT_TRUE(scheduler.push({start + c.at, on(c.key)}));
    RecordingSink sink;
    scheduler.render(cycleAt(start), sink);
    std::vector<Written> expected;
    // In time order, whatever the order they were sent in.
    expected.push_back({0, on(42)});
    expected.push_back({0, on(36)});
    expected.push_back({256, on(38)});
    expected.push_back({511, on(44)});
    EXPECT_EQ(sink.written, expected);

    sink.written.clear();
    scheduler.render(cycleAt(start + kCycleNanos), sink);
    EXPECT_EQ(sink.written, (std::vector<Written>{{0, on(46)}}));
    sink.written.clear();
    for (int cycle = 2; cycle <= 5; ++cycle) scheduler.render(cycleAt(start + cycle * kCycleNanos), sink);
    EXPECT_EQ(sink.written, (std::vector<Written>{{0, on(39)}}));
}

TEST(MidiCycleScheduler, AnOverlappingNoteOfTheSameKeyEndsTheEarlierOneAndOnlyTheLastNoteOffIsSent) {
    MidiCycleScheduler scheduler;
    // Two kicks 2 ms apart, each with a note-off 5 ms after it; and one snare note-off too many.
    // Messages of one instant keep their order: the first note's off before the next note's on.
    scheduler.push({0, on(36)});
    scheduler.push({5 * kMs, off(36)});
    scheduler.push({2 * kMs, on(36, 80)});
    scheduler.push({7 * kMs, off(36)});
    scheduler.push({8 * kMs, off(38)});
    scheduler.push({9 * kMs, on(38)});
    scheduler.push({9 * kMs, off(38)});
    RecordingSink sink;
    const MidiCycle cycle{0, 48 * kMs / 4800 * 4800, 4800};  // 48 ms, 100 frames a millisecond
    scheduler.render(cycle, sink);
    EXPECT_EQ(sink.written, (std::vector<Written>{{0, on(36)},
                                                  {200, off(36)},
                                                  {200, on(36, 80)},
                                                  {700, off(36)},
                                                  {900, on(38)},
                                                  {900, off(38)}}));
}

TEST(MidiCycleScheduler, AFullQueueRefusesMoreAndEverythingItTookIsPlayedInOrder) {
    MidiCycleScheduler scheduler;
    std::size_t accepted = 0;
    for (int i = 0; i < 5000; ++i) accepted += scheduler.push({i * kMs, {0xB0, 7, std::uint8_t(i % 128)}}) ? 1 : 0;
    EXPECT_GE(accepted, MidiCycleScheduler::kCapacity);
    EXPECT_LT(accepted, 5000u) << "a queue of fixed size";
    RecordingSink sink;
    for (std::int64_t start = 0; start < 6000 * kMs; start += kCycleNanos) scheduler.render(cycleAt(start), sink);
    ASSERT_EQ(sink.written.size(), accepted);
    for (std::size_t i = 0; i < accepted; ++i) ASSERT_EQ(sink.written[i].bytes[2], i % 128) << i;
    EXPECT_EQ(scheduler.dropped(), 0u);
}

/// Keeps what it is sent.
class FakeOutput final : public MidiOutput {
public:
    bool send(const TimedMidiMessage& message) override {
        sent.push_back(message);
        return true;
    }
    bool lost() const override { return false; }
    std::vector<TimedMidiMessage> sent;
};

TEST(LiveMidiSender, PlaysEachHitsNotesByTheMidiMappingFromItsTimeToItsEnd) {
    FakeOutput output;
    LiveMidiSender sender;
    const ScoreHit kick{Voice::kick, SoundKey::drum(SoundKind::kick), 0.5f, 10.0, 0.3};
    sender.hit(kick);
    EXPECT_TRUE(output.sent.empty()) << "no output, nothing sent";

    sender.setOutput(&output);
    sender.stepBegins(ScoreStep{10.0, 0.2, 0, 9});
    sender.hit(kick);
    sender.hit(ScoreHit{Voice::pad, SoundKey::pad({57, 60, 64}, 4.0), 1.0f, 10.05, 4.5});
    sender.hit(ScoreHit{Voice::keys, SoundKey::lead(69), 0.0f, 10.1, 0.75});
    const struct {
        std::int64_t at;
        Bytes bytes;
    } expected[] = {
        {10'000'000'000, {0x99, 36, 64}}, {10'200'000'000, {0x89, 36, 0}},  // drums: channel 10, one sixteenth
        {10'050'000'000, {0x92, 57, 127}}, {14'050'000'000, {0x82, 57, 0}},  // the pad's chord on channel 3
        {10'050'000'000, {0x92, 60, 127}}, {14'050'000'000, {0x82, 60, 0}},
        {10'050'000'000, {0x92, 64, 127}}, {14'050'000'000, {0x82, 64, 0}},
        {10'100'000'000, {0x90, 69, 1}},   {10'850'000'000, {0x80, 69, 0}},  // keys: velocity at least 1
    };
    ASSERT_EQ(output.sent.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(output.sent[i].hostTimeNanos, expected[i].at) << i;
        EXPECT_EQ(output.sent[i].bytes, expected[i].bytes) << i;
    }
}

}  // namespace
}  // namespace corvatune
