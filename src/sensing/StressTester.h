#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "sensing/StressLevel.h"

namespace corvatune {

/// Puts a synthetic load on the machine so the music can be heard following it. `medium` keeps
/// half of the CPUs about half busy (50 ms on, 50 ms off); `max` keeps every CPU busy and fills a
/// fresh 48 MiB block per worker after every 50 ms burst, which also drives the memory figures.
/// Workers are detached threads at a lower scheduling priority (nice 10) that end by themselves
/// within about 0.1 s of a new `apply` or of the tester's destruction.
///
/// Thread-safety: `apply` and `runningWorkers` may be called from any thread.
class StressTester {
public:
    struct Options {
        std::function<int()> activeCpuCount;            ///< CPUs online now
        std::size_t maxBlockBytes = std::size_t{0x3000000};  ///< memory swept per `max` burst
    };

    StressTester();
    explicit StressTester(Options options);
    ~StressTester();
    StressTester(const StressTester&) = delete;
    StressTester& operator=(const StressTester&) = delete;

    /// Ends any earlier run and starts the load of `level`. Returns at once.
    void apply(StressLevel level);

    /// Workers whose thread has not ended yet, old runs included.
    int runningWorkers() const;

    /// The number of workers a level gets on a machine with `activeCpus` CPUs.
    static int workerCount(StressLevel level, int activeCpus);

private:
    // Shared with the workers so that they outlive the tester safely and see it go.
    struct Shared {
        std::mutex lock;
        long generation = 0;  // guarded by lock
        std::atomic<int> running{0};
    };

    long nextGeneration();

    Options options_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace corvatune
