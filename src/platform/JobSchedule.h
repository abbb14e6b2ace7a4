#pragma once

// The time-ordered schedule shared by the real and the virtual dispatch queues: jobs and timer
// firings kept in deadline order (submission order among equal deadlines), timer state with
// generations so that a rescheduled or cancelled timer's old firings are ignored, and the rules
// for running an entry. Internal to the platform layer.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/DispatchQueue.h"

namespace corvatune::detail {

inline constexpr std::int64_t kNever = INT64_MAX;

struct TimerState {
    DispatchQueue::Job handler;
    std::uint64_t owner = 0;
    std::int64_t deadline = kNever;
    std::int64_t interval = 0;
    std::uint64_t generation = 0;
    bool resumed = false;
    bool cancelled = false;
    bool running = false;
    std::thread::id runningOn;
};

struct ScheduledEntry {
    std::int64_t deadline = 0;
    std::uint64_t sequence = 0;
    std::uint64_t owner = 0;
    DispatchQueue::Job job;
    std::shared_ptr<TimerState> timer;
    std::uint64_t timerGeneration = 0;
};

/// Guarded by its own `mutex`; every method taking a lock expects it held on entry.
class JobSchedule : public std::enable_shared_from_this<JobSchedule> {
public:
    using Lock = std::unique_lock<std::mutex>;

    std::mutex mutex;
    std::condition_variable changed;  ///< new entries, a stop, or a timer handler that finished

    void pushJob(Lock&, std::int64_t deadline, std::uint64_t owner, DispatchQueue::Job job);
    /// Takes the earliest live entry due at `now` or earlier; false when none is due.
    bool popDue(Lock&, std::int64_t now, ScheduledEntry& out);
    /// The earliest live deadline, or kNever.
    std::int64_t nextDeadline(Lock&);
    /// Runs the entry with the lock released; re-arms repeating timers.
    void run(Lock&, ScheduledEntry& entry, std::int64_t now);
    /// Drops every pending entry of `owner` (all owners when 0); they are destroyed after unlock
    /// by the returned vector's destruction.
    std::vector<ScheduledEntry> dropPending(Lock&, std::uint64_t owner);
    bool stopped(Lock&) const { return stopped_; }
    void stop(Lock&) { stopped_ = true; }

    std::unique_ptr<TimerSource> makeTimer(std::uint64_t owner, DispatchQueue::Job handler);

    /// The owner whose job runs on this thread now, 0 when none.
    static std::uint64_t currentOwner();
    static std::uint64_t newOwnerId();

private:
    friend class ScheduledTimer;
    void pushEntry(Lock&, ScheduledEntry entry);
    void armTimer(Lock&, const std::shared_ptr<TimerState>& timer);
    static bool isLive(const ScheduledEntry& entry);

    std::vector<ScheduledEntry> heap_;
    std::uint64_t nextSequence_ = 0;
    bool stopped_ = false;
};

}  // namespace corvatune::detail
