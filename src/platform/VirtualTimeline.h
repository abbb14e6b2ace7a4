#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/DispatchQueue.h"

namespace corvatune {

namespace detail {
class JobSchedule;
}

/// Virtual time for deterministic tests and for rendering faster than real time: a clock that
/// moves only when `advance` moves it, and serial queues on that clock whose jobs and timers run
/// on the thread that advances, in deadline order across all of the timeline's queues.
///
/// Thread-safety: queues may be given work from any thread; `advance*` must not be called from
/// two threads at once. `sync` on a virtual queue runs the job at once on the calling thread.
class VirtualTimeline {
public:
    explicit VirtualTimeline(double startTime = 0.0);
    ~VirtualTimeline();
    VirtualTimeline(const VirtualTimeline&) = delete;
    VirtualTimeline& operator=(const VirtualTimeline&) = delete;

    const Clock& clock() const;
    double now() const;

    /// A serial queue on this timeline. It may outlive the timeline object (its jobs then never run).
    std::unique_ptr<DispatchQueue> makeQueue(std::string label);

    /// Runs every job and timer firing due up to `time`, each at its own deadline (the clock
    /// reads that deadline while it runs), then leaves the clock at `time`. Work that becomes
    /// due within the span, including new work scheduled by the jobs, runs too.
    void advanceTo(double time);
    void advance(double seconds);
    /// Runs what is due now without moving the clock.
    void runDue();
    /// Moves the clock on by `seconds` without running anything: called from a job, it makes that
    /// job take virtual time, the way a stalled thread would.
    void spend(double seconds);
    /// The deadline of the earliest pending work, or infinity.
    double nextDeadline() const;

private:
    class VirtualClock;
    class VirtualQueue;

    std::shared_ptr<detail::JobSchedule> schedule_;
    std::shared_ptr<std::atomic<std::int64_t>> nowNanos_;
    std::unique_ptr<VirtualClock> clock_;
};

}  // namespace corvatune
