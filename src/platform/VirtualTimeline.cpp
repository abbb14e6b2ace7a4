/*
 * Runs queued work on a simulated clock, on the thread that advances the time. The timeline, its
 * clock and its queues share one job schedule and one atomic nanosecond counter. Queues turn each
 * delay into an absolute deadline and push it to the schedule; advanceTo pops entries that are
 * due, moves the counter and runs them. Shared ownership of both keeps a queue usable after the
 * timeline object is gone.
 */
#include "platform/VirtualTimeline.h"

#include <algorithm>
#include <limits>

#include "platform/Assert.h"
#include "platform/HostClock.h"
#include "platform/JobSchedule.h"

namespace corvatune {

class VirtualTimeline::VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::shared_ptr<std::atomic<std::int64_t>> nanos) : nanos_(std::move(nanos)) {}
    double now() const override { return HostClock::toSeconds(nanos_->load()); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> nanos_;
};

class VirtualTimeline::VirtualQueue final : public DispatchQueue {
public:
    // The counter is copied into nanos_ before the parameter is moved into clock_. This relies on
    // nanos_ being declared ahead of clock_, as members initialise in declaration order.
    VirtualQueue(std::shared_ptr<detail::JobSchedule> schedule, std::shared_ptr<std::atomic<std::int64_t>> nanos)
        : schedule_(std::move(schedule)), nanos_(nanos), clock_(std::move(nanos)),
          owner_(detail::JobSchedule::newOwnerId()) {}

    ~VirtualQueue() override {
        // Receives the dropped jobs so that they are destroyed after the unlock: destroying a
        // captured object may run code that needs the schedule's mutex.
        std::vector<detail::ScheduledEntry> dropped;
        detail::JobSchedule::Lock lock(schedule_->mutex);
        dropped = schedule_->dropPending(lock, owner_);
        lock.unlock();
    }

    void async(Job job) override { asyncAfter(0.0, std::move(job)); }

    void asyncAfter(double delay, Job job) override {
        // A negative or NaN delay fails the comparison and counts as 0. At 2 s, a delay of 0.5
        // gives a deadline of 2.5 s.
        const std::int64_t deadline = nanos_->load() + HostClock::toNanos(delay > 0 ? delay : 0.0);
        detail::JobSchedule::Lock lock(schedule_->mutex);
        schedule_->pushJob(lock, deadline, owner_, std::move(job));
    }

    void sync(const Job& job) override {
        CORVATUNE_ASSERT(!isCurrent(), "sync() called from the queue it would wait for");
        detail::JobSchedule::Lock lock(schedule_->mutex);
        // The entry goes straight to run, not through pushJob, so it does not wait for pending
        // jobs. The lambda may hold a reference because the job ends before sync returns.
        detail::ScheduledEntry entry;
        entry.owner = owner_;
        entry.job = [&job] { job(); };
        schedule_->run(lock, entry, nanos_->load());
    }

    bool isCurrent() const override { return detail::JobSchedule::currentOwner() == owner_; }

    std::unique_ptr<TimerSource> makeTimer(Job handler) override {
        return schedule_->makeTimer(owner_, std::move(handler));
    }

    const Clock& clock() const override { return clock_; }

private:
    std::shared_ptr<detail::JobSchedule> schedule_;
    std::shared_ptr<std::atomic<std::int64_t>> nanos_;
    VirtualClock clock_;
    std::uint64_t owner_;
};

VirtualTimeline::VirtualTimeline(double startTime)
    : schedule_(std::make_shared<detail::JobSchedule>()),
      nowNanos_(std::make_shared<std::atomic<std::int64_t>>(HostClock::toNanos(startTime))),
      clock_(std::make_unique<VirtualClock>(nowNanos_)) {}

VirtualTimeline::~VirtualTimeline() {
    std::vector<detail::ScheduledEntry> dropped;
    detail::JobSchedule::Lock lock(schedule_->mutex);
    schedule_->stop(lock);
    dropped = schedule_->dropPending(lock, 0);
    lock.unlock();
}

const Clock& VirtualTimeline::clock() const { return *clock_; }

double VirtualTimeline::now() const { return clock_->now(); }

std::unique_ptr<DispatchQueue> VirtualTimeline::makeQueue(std::string /*label*/) {
    return std::make_unique<VirtualQueue>(schedule_, nowNanos_);
}

void VirtualTimeline::advanceTo(double time) {
    const std::int64_t target = HostClock::toNanos(time);
    detail::JobSchedule::Lock lock(schedule_->mutex);
    detail::ScheduledEntry entry;
    while (schedule_->popDue(lock, target, entry)) {
        // The clock never steps back for a late entry. With jobs at 1.0 and 1.2 s, if the first
        // spends 0.5 s, the second runs at 1.5 s.
        if (entry.deadline > nowNanos_->load()) nowNanos_->store(entry.deadline);
        schedule_->run(lock, entry, nowNanos_->load());
        // Lets go of the finished job and its captures before the next pop.
        entry = {};
    }
    // Skipped when the target is already past, by an earlier `time` or by a job that spent beyond
    // it.
    if (target > nowNanos_->load()) nowNanos_->store(target);
}

void VirtualTimeline::advance(double seconds) { advanceTo(now() + seconds); }

void VirtualTimeline::runDue() { advanceTo(now()); }

// Negative or NaN seconds add 0. Work whose deadline is passed over here waits for the next
// advance.
void VirtualTimeline::spend(double seconds) { nowNanos_->fetch_add(HostClock::toNanos(std::max(0.0, seconds))); }

double VirtualTimeline::nextDeadline() const {
    detail::JobSchedule::Lock lock(schedule_->mutex);
    const std::int64_t next = schedule_->nextDeadline(lock);
    return next == detail::kNever ? std::numeric_limits<double>::infinity() : HostClock::toSeconds(next);
}

}  // namespace corvatune
