/*
 * Pins down which formats and capacities the buffer factory refuses, and what a buffer it hands
 * out looks like: one zero-filled sample array per channel and a frame length held within the
 * capacity.
 */
#include <gtest/gtest.h>

#include "platform/PcmBuffer.h"

using namespace corvatune;

TEST(PcmBuffer, MakeRefusesImpossibleFormats) {
    struct Case {
        PcmFormat format;
        std::uint32_t capacity;
        bool ok;
    };
    const Case cases[] = {
        {PcmFormat::standard(1), 44100, true},
        {PcmFormat::standard(2), 1, true},
        {PcmFormat::standard(0), 100, false},
        {PcmFormat::standard(9), 100, false},
        {{0.0, 1}, 100, false},
        {{-44100.0, 1}, 100, false},
        {PcmFormat::standard(1), 0, false},
        {PcmFormat::standard(2), std::uint32_t{1} << 28, false},
    };
    for (const Case& c : cases) {
        // A refusal is a null result, so both outcomes reduce to one comparison; the streamed text
        // identifies the failing row.
        EXPECT_EQ(PcmBuffer::make(c.format, c.capacity) != nullptr, c.ok)
            << c.format.channelCount << " channels, " << c.format.sampleRate << " Hz, " << c.capacity << " frames";
    }
}

TEST(PcmBuffer, ChannelsAreSeparateZeroedArraysAndLengthIsClamped) {
    auto buffer = PcmBuffer::make(PcmFormat::standard(2), 8);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 0u);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(buffer->channelData(0)[i], 0.0f);
    // These writes touch opposite ends of the two channels. If both shared one array, the reads
    // below would find 1 at index 7 or -1 at index 0 instead of zero.
    buffer->channelData(0)[7] = 1.0f;
    buffer->channelData(1)[0] = -1.0f;
    EXPECT_EQ(buffer->channelData(1)[7], 0.0f);
    EXPECT_EQ(buffer->channelData(0)[0], 0.0f);
    buffer->setFrameLength(100);
    EXPECT_EQ(buffer->frameLength(), 8u);

    SharedPcmBuffer shared = buffer;  // the immutable view every consumer gets
    EXPECT_EQ(shared->channelData(0)[7], 1.0f);
    EXPECT_EQ(shared->format(), PcmFormat::standard(2));
}
