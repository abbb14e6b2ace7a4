#pragma once

#include <functional>
#include <limits>
#include <memory>

#include "platform/Clock.h"

namespace corvatune {

/// A repeating or one-shot timer whose handler runs on the queue that made it. Timers start
/// suspended: `schedule` sets the deadline, `resume` lets it fire. The handler of one timer never
/// runs twice at once.
///
/// Thread-safety: every method may be called from any thread, including from the handler itself.
/// After `cancel()` returns the handler never starts again, and a handler running on another
/// thread has finished (cancelling from inside the handler lets that one run finish).
/// Destroying the timer cancels it.
class TimerSource {
public:
    /// A deadline that never comes: scheduling to it parks the timer at no cost.
    static constexpr double kDistantFuture = std::numeric_limits<double>::infinity();

    virtual ~TimerSource() = default;

    /// `firstDeadline` is absolute, on the queue's clock. `interval` 0 fires once. Leeway is how
    /// late the timer may fire; the implementations here are strict and treat it as a hint.
    /// Rescheduling replaces the previous deadline and cadence at once, also while running.
    virtual void schedule(double firstDeadline, double interval, double leeway) = 0;
    virtual void resume() = 0;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

/// Where queue threads run relative to the rest of the machine.
enum class QualityOfService { userInteractive, userInitiated, utility };

/// A queue of jobs with delayed jobs, a blocking `sync` and timers, on a clock.
/// Serial queues run one job at a time, in submission order for jobs due at the same time;
/// the background pool may run several at once.
///
/// Thread-safety: every method may be called from any thread. `sync` from a job of the same
/// queue is a programming fault and aborts instead of deadlocking.
/// Destroying a queue drops the jobs still pending: none of them runs afterwards.
class DispatchQueue {
public:
    using Job = std::function<void()>;

    virtual ~DispatchQueue() = default;

    virtual void async(Job job) = 0;
    /// Runs `job` no earlier than `delay` seconds from now.
    virtual void asyncAfter(double delay, Job job) = 0;
    /// Runs `job` on the queue and waits for it.
    virtual void sync(const Job& job) = 0;
    /// True on a thread that is running one of this queue's jobs.
    virtual bool isCurrent() const = 0;
    virtual std::unique_ptr<TimerSource> makeTimer(Job handler) = 0;
    virtual const Clock& clock() const = 0;
};

}  // namespace corvatune
