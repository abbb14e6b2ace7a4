#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/DispatchQueue.h"

namespace corvatune {

namespace detail {
class JobSchedule;
}

/// The real dispatch queue: worker threads on the host clock. One worker makes a serial queue;
/// several make a pool whose jobs may overlap (one timer's handler still never overlaps itself).
/// Timers are strict: user-interactive threads ask the kernel for the smallest timer slack.
///
/// Thread-safety: as DispatchQueue. The destructor stops the workers after the job that is
/// running finishes and drops every pending job; it may be called from one of its own jobs.
class ThreadedQueue final : public DispatchQueue {
public:
    ThreadedQueue(std::string label, QualityOfService qos, int workerCount = 1);
    ~ThreadedQueue() override;
    ThreadedQueue(const ThreadedQueue&) = delete;
    ThreadedQueue& operator=(const ThreadedQueue&) = delete;

    /// The process-wide pool for concurrent background work (pad renders, for example).
    static DispatchQueue& background();

    void async(Job job) override;
    void asyncAfter(double delay, Job job) override;
    void sync(const Job& job) override;
    bool isCurrent() const override;
    std::unique_ptr<TimerSource> makeTimer(Job handler) override;
    const Clock& clock() const override;

private:
    void workerLoop(QualityOfService qos, std::string name);

    std::shared_ptr<detail::JobSchedule> schedule_;
    std::uint64_t owner_;
    std::vector<std::thread> workers_;
};

}  // namespace corvatune
