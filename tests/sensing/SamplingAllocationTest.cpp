// A sample of the live machine allocates nothing once the monitor has sized its buffers: the
// conductor samples on every step. Own binary: it replaces the global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "sensing/SystemMonitor.h"

namespace {

thread_local bool countingThisThread = false;
thread_local long allocationsOnThisThread = 0;
thread_local std::size_t firstCountedSize = 0;
thread_local void* firstCountedCaller = nullptr;

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    if (countingThisThread && allocationsOnThisThread++ == 0) {
        firstCountedSize = size;
        firstCountedCaller = __builtin_return_address(0);
    }
    if (void* block = std::malloc(size > 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace corvatune {
namespace {

long allocationsDuring(const auto& work) {
    allocationsOnThisThread = 0;
    countingThisThread = true;
    work();
    countingThisThread = false;
    return allocationsOnThisThread;
}

TEST(SamplingAllocationTest, SamplesAfterTheFirstAllocateNothing) {
    SystemMonitor monitor;
    SystemMetrics metrics;
    monitor.sampleCPU(metrics);
    monitor.sampleMemory(metrics);
    metrics.cores.reserve(1024);  // the record the caller reuses has room for every CPU
    // The history's ring wraps after 64 samples: run well past it.
    const long allocations = allocationsDuring([&] {
        for (int i = 0; i < 300; ++i) {
            monitor.sampleCPU(metrics);
            monitor.sampleMemory(metrics);
        }
    });
    EXPECT_EQ(allocations, 0) << "first: " << firstCountedSize << " bytes, called from " << firstCountedCaller;
    EXPECT_FALSE(metrics.cores.empty());
}

TEST(SamplingAllocationTest, TheCounterSeesAllocations) {
    EXPECT_GT(allocationsDuring([] {
                  int* block = new int(1);
                  asm volatile("" : : "r"(block) : "memory");  // keep the pair from being elided
                  delete block;
              }),
              0);
}

}  // namespace
}  // namespace corvatune
