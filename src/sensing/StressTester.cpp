/*
 * Loads the CPUs and memory with detached worker threads that are steered by a generation number.
 * Each apply raises the number and starts workers that remember it; a worker compares its own with
 * the current one before every burst and ends once they differ. The destructor merely raises the
 * number, without waiting. The shared block holding the number and the running count is co-owned
 * by the workers, so it stays valid after the tester is gone.
 */
#include "sensing/StressTester.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace corvatune {
namespace {

constexpr double kBurstSeconds = 0.05;
constexpr int kWorkerNice = 10;

double uptimeSeconds() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void busyWait(double seconds) {
    const double start = uptimeSeconds();
    while (uptimeSeconds() < start + seconds) {
    }
}

// Writes every byte of a fresh block; the barrier keeps the compiler from eliding the work.
void sweepMemory(std::size_t bytes, unsigned char fill) {
    // The non-throwing form gives null when memory is short, and the sweep is skipped; an
    // exception escaping a detached worker would end the whole program.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[bytes]);
    if (!block) return;
    std::memset(block.get(), fill, bytes);
    asm volatile("" : : "r"(block.get()) : "memory");
}

// sysconf gives -1 on failure, which workerCount turns into one worker for medium and none for
// max.
int onlineCpuCount() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace

StressTester::StressTester() : StressTester(Options{onlineCpuCount}) {}

StressTester::StressTester(Options options) : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

StressTester::~StressTester() { nextGeneration(); }

long StressTester::nextGeneration() {
    std::lock_guard guard(shared_->lock);
    return ++shared_->generation;
}

int StressTester::workerCount(StressLevel level, int activeCpus) {
    switch (level) {
        case StressLevel::off:
            return 0;
        case StressLevel::medium:
            // Rounds down but never below one: 8 CPUs give 4 workers, 5 give 2, 1 gives 1.
            return activeCpus < 2 ? 1 : activeCpus / 2;
        case StressLevel::max:
            return activeCpus > 0 ? activeCpus : 0;
    }
    return 0;
}

int StressTester::runningWorkers() const { return shared_->running.load(); }

void StressTester::apply(StressLevel level) {
    const long generation = nextGeneration();
    const int workers = workerCount(level, level == StressLevel::off ? 0 : options_.activeCpuCount());
    const std::size_t blockBytes = options_.maxBlockBytes;
    for (int index = 0; index < workers; ++index) {
        // Counted before the thread exists, so runningWorkers includes it as soon as apply
        // returns; the worker takes itself off at its end.
        shared_->running.fetch_add(1);
        // Captures the shared block by value and not the tester, which may be destroyed while the
        // worker runs.
        auto work = [shared = shared_, index, generation, level, blockBytes] {
            // Per-thread on Linux: only this worker yields to the rest of the machine.
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
            for (;;) {
                {
                    // Held just for the comparison, so workers do not block each other or apply
                    // during a burst.
                    std::lock_guard guard(shared->lock);
                    if (shared->generation != generation) break;
                }
                busyWait(kBurstSeconds);
                if (level == StressLevel::max) sweepMemory(blockBytes, static_cast<unsigned char>(index & 0xff));
                if (level == StressLevel::medium) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            shared->running.fetch_sub(1);
        };
        try {
            std::thread(std::move(work)).detach();
        } catch (const std::system_error&) {
            shared_->running.fetch_sub(1);  // the machine refuses more threads: run with fewer
            break;
        }
    }
}

}  // namespace corvatune
