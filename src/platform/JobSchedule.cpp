/*
 * Keeps jobs and timer firings in one heap under one mutex and runs them with that mutex released.
 * A caller takes a due entry with `popDue` and hands it to `run`, which puts a repeating timer
 * back into the heap afterwards. Timer changes never search the heap: they raise the timer's
 * generation, and entries carrying an older one are discarded when they reach the top. While a
 * handler runs, `schedule` leaves the arming to `run`, and `cancel` waits for `run` to report the
 * end.
 */
#include "platform/JobSchedule.h"

#include <algorithm>
#include <atomic>

#include "platform/HostClock.h"

namespace corvatune::detail {
namespace {

thread_local std::uint64_t tlsCurrentOwner = 0;

// Earliest deadline on top; among equal deadlines, the earliest submission.
bool later(const ScheduledEntry& a, const ScheduledEntry& b) {
    // The standard heap functions put the largest element on top, so the comparison is reversed:
    // the entry that comes later counts as smaller.
    if (a.deadline != b.deadline) return a.deadline > b.deadline;
    return a.sequence > b.sequence;
}

// Marks the thread as running a job of `owner`. It restores the previous value instead of 0, so a
// job run from within another job leaves the outer owner in place.
class OwnerScope {
public:
    explicit OwnerScope(std::uint64_t owner) : previous_(tlsCurrentOwner) { tlsCurrentOwner = owner; }
    ~OwnerScope() { tlsCurrentOwner = previous_; }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    std::uint64_t previous_;
};

}  // namespace

/// The TimerSource handed to callers; its state lives in the schedule so that firings already
/// queued can see a cancellation.
class ScheduledTimer final : public TimerSource {
public:
    ScheduledTimer(std::shared_ptr<JobSchedule> schedule, std::shared_ptr<TimerState> state)
        : schedule_(std::move(schedule)), state_(std::move(state)) {}
    // Inherits the wait in `cancel`: destroying the timer blocks while its handler runs on another
    // thread.
    ~ScheduledTimer() override { ScheduledTimer::cancel(); }

    void schedule(double firstDeadline, double interval, double /*leeway*/) override {
        JobSchedule::Lock lock(schedule_->mutex);
        if (state_->cancelled) return;
        state_->deadline = HostClock::toNanos(firstDeadline);
        // An interval that is zero, negative, NaN or at least 1e9 seconds makes the timer
        // one-shot.
        state_->interval = interval > 0 && interval < 1e9 ? HostClock::toNanos(interval) : 0;
        // Makes the entry already in the heap stale. If the handler is running, `run` notices the
        // new number and arms the timer itself.
        state_->generation++;
        if (!state_->running) schedule_->armTimer(lock, state_);
    }

    void resume() override {
        JobSchedule::Lock lock(schedule_->mutex);
        // A second `resume` must not arm again: both entries would carry the current generation
        // and both would fire.
        if (state_->cancelled || state_->resumed) return;
        state_->resumed = true;
        if (!state_->running) schedule_->armTimer(lock, state_);
    }

    void cancel() override {
        JobSchedule::Lock lock(schedule_->mutex);
        state_->cancelled = true;
        state_->generation++;
        const auto self = std::this_thread::get_id();
        // The wait releases the mutex, which `run` needs to clear `running`. A handler that
        // cancels its own timer passes at once, as it would otherwise wait for itself.
        schedule_->changed.wait(lock, [&] { return !state_->running || state_->runningOn == self; });
    }

    bool isCancelled() const override {
        JobSchedule::Lock lock(schedule_->mutex);
        return state_->cancelled;
    }

private:
    std::shared_ptr<JobSchedule> schedule_;
    std::shared_ptr<TimerState> state_;
};

std::uint64_t JobSchedule::currentOwner() { return tlsCurrentOwner; }

std::uint64_t JobSchedule::newOwnerId() {
    // Starts at 1 because 0 stands for "no owner" in `currentOwner` and "all owners" in
    // `dropPending`.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}

void JobSchedule::pushEntry(Lock&, ScheduledEntry entry) {
    // After a stop new entries are discarded silently, re-armed timers included.
    if (stopped_) return;
    entry.sequence = nextSequence_++;
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), later);
    // Wakes all waiters because `cancel` waits on the same condition variable; a single wake-up
    // could go to a thread that has no use for the entry.
    changed.notify_all();
}

void JobSchedule::pushJob(Lock& lock, std::int64_t deadline, std::uint64_t owner, DispatchQueue::Job job) {
    ScheduledEntry entry;
    entry.deadline = deadline;
    entry.owner = owner;
    entry.job = std::move(job);
    pushEntry(lock, std::move(entry));
}

void JobSchedule::armTimer(Lock& lock, const std::shared_ptr<TimerState>& timer) {
    // `schedule` and `resume` may come in either order: the first finds the other half missing
    // here, and the second arms the timer.
    if (!timer->resumed || timer->cancelled || timer->deadline == kNever) return;
    ScheduledEntry entry;
    entry.deadline = timer->deadline;
    entry.owner = timer->owner;
    entry.timer = timer;
    entry.timerGeneration = timer->generation;
    pushEntry(lock, std::move(entry));
}

bool JobSchedule::isLive(const ScheduledEntry& entry) {
    if (!entry.timer) return true;
    const TimerState& t = *entry.timer;
    return !t.cancelled && t.resumed && t.generation == entry.timerGeneration;
}

std::int64_t JobSchedule::nextDeadline(Lock&) {
    while (!heap_.empty() && !isLive(heap_.front())) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        heap_.pop_back();
    }
    return heap_.empty() ? kNever : heap_.front().deadline;
}

bool JobSchedule::popDue(Lock& lock, std::int64_t now, ScheduledEntry& out) {
    if (nextDeadline(lock) > now) return false;
    std::pop_heap(heap_.begin(), heap_.end(), later);
    out = std::move(heap_.back());
    heap_.pop_back();
    return true;
}

void JobSchedule::run(Lock& lock, ScheduledEntry& entry, std::int64_t now) {
    if (!entry.timer) {
        DispatchQueue::Job job = std::move(entry.job);
        lock.unlock();
        {
            // The scope also covers the destruction of the job's captures, so code in their
            // destructors still sees this owner as current.
            OwnerScope scope(entry.owner);
            job();
            job = nullptr;  // captured state dies before the lock is taken again
        }
        lock.lock();
        return;
    }
    const std::shared_ptr<TimerState> timer = entry.timer;
    if (timer->running) return;  // a pool worker is still in this handler: coalesce
    timer->running = true;
    timer->runningOn = std::this_thread::get_id();
    // Remembered so that a `schedule` made while the mutex is released can be detected afterwards.
    const std::uint64_t generation = timer->generation;
    lock.unlock();
    {
        OwnerScope scope(entry.owner);
        timer->handler();
    }
    lock.lock();
    timer->running = false;
    timer->runningOn = {};
    // Comes before the check for cancellation, since a thread blocked in `cancel` is waiting for
    // exactly this.
    changed.notify_all();
    if (timer->cancelled) return;
    // A `schedule` from another thread during the handler is picked up here too.
    if (timer->generation != generation) {  // rescheduled from inside the handler
        armTimer(lock, timer);
        return;
    }
    if (timer->interval <= 0) return;
    // Keep the timer's phase; firings missed during a stall collapse into one.
    std::int64_t next = timer->deadline + timer->interval;
    // With deadline 100, interval 10 and `now` 135, `next` is first 110, then gains (25 / 10 + 1)
    // × 10 = 30 and becomes 140. `now` is the time passed in, so the handler's own duration is not
    // counted.
    if (next <= now) next += ((now - next) / timer->interval + 1) * timer->interval;
    timer->deadline = next;
    armTimer(lock, timer);
}

std::vector<ScheduledEntry> JobSchedule::dropPending(Lock&, std::uint64_t owner) {
    std::vector<ScheduledEntry> dropped;
    // With owner 0 the predicate is false for every entry, so everything is dropped.
    auto keep = std::partition(heap_.begin(), heap_.end(),
                               [owner](const ScheduledEntry& e) { return owner != 0 && e.owner != owner; });
    std::move(keep, heap_.end(), std::back_inserter(dropped));
    heap_.erase(keep, heap_.end());
    // Partitioning destroys the heap order. Sequence numbers travel with the entries, so equal
    // deadlines still run in submission order.
    std::make_heap(heap_.begin(), heap_.end(), later);
    return dropped;
}

// Needs the schedule to be owned by a `shared_ptr`. The timer shares that ownership, so its mutex
// outlives the queue that made it.
std::unique_ptr<TimerSource> JobSchedule::makeTimer(std::uint64_t owner, DispatchQueue::Job handler) {
    auto state = std::make_shared<TimerState>();
    state->handler = std::move(handler);
    state->owner = owner;
    return std::make_unique<ScheduledTimer>(shared_from_this(), std::move(state));
}

}  // namespace corvatune::detail
