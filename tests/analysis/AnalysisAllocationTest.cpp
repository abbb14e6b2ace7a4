// The analysis runs on the output tap's thread for every block: it must not touch the heap.
// Every operator new of this test program is counted while the counter is armed on this thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "audio/SpectrumAnalyzer.h"
#include "platform/PcmBuffer.h"

namespace {
thread_local bool countingArmed = false;
thread_local int allocations = 0;

void* allocate(std::size_t size) {
    if (countingArmed) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace corvatune;

TEST(SpectrumAnalyzerAllocation, AnalysingABlockAllocatesNothing) {
    SpectrumAnalyzer analyzer;
    auto buffer = PcmBuffer::make(PcmFormat::standard(2), SpectrumAnalyzer::kFftSize);
    ASSERT_NE(buffer, nullptr);
    buffer->setFrameLength(buffer->frameCapacity());
    for (std::uint32_t i = 0; i < buffer->frameLength(); ++i) buffer->channelData(0)[i] = (i % 50) / 50.0f - 0.5f;
    const std::vector<float> shortBlock(300, 0.25f);

    analyzer.analyze(*buffer, 1);  // the first block lays out the bands
    allocations = 0;
    countingArmed = true;
    float sink = 0;
    for (int block = 0; block < 20; ++block) {
        sink += analyzer.analyze(*buffer, 1.3f).level;
        sink += analyzer.analyze(shortBlock, 44100, 1).bands[40];
    }
    countingArmed = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(sink, 0);
}

}  // namespace
