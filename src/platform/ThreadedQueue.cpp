/*
 * Runs jobs on a fixed set of worker threads that share one `JobSchedule`. `async`, `asyncAfter`
 * and `sync` push jobs with a deadline under the schedule's mutex, and each worker pops what is
 * due, runs it, or sleeps until the next deadline or a notification. Jobs and timers carry the
 * queue's owner id, which is also how a caller running on the queue is recognised. The destructor
 * stops the schedule before it waits for the workers.
 */
#include "platform/ThreadedQueue.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "platform/Assert.h"
#include "platform/HostClock.h"
#include "platform/JobSchedule.h"

namespace corvatune {
namespace {

// Must run on the worker itself, as both calls act on single threads: Linux keeps a nice value per
// thread, so passing the thread id leaves the rest of the process alone. The slack is 1 ns because
// 0 would restore the default.
void applyQualityOfService(QualityOfService qos) {
    switch (qos) {
        case QualityOfService::userInteractive:
            // Strict timers: no timer slack (the default 50 µs would delay every wake-up).
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            break;
        case QualityOfService::userInitiated:
            break;
        case QualityOfService::utility:
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
            break;
    }
}

// steady_clock is CLOCK_MONOTONIC with libstdc++ on Linux, the same clock as HostClock.
std::chrono::steady_clock::time_point toTimePoint(std::int64_t nanos) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanos));
}

}  // namespace

// Workers start in the body, once `schedule_` is set, because each copies it right away. A count
// of 0 or less still gives one worker.
ThreadedQueue::ThreadedQueue(std::string label, QualityOfService qos, int workerCount)
    : schedule_(std::make_shared<detail::JobSchedule>()), owner_(detail::JobSchedule::newOwnerId()) {
    const int count = std::max(1, workerCount);
    for (int i = 0; i < count; ++i) {
        // `pthread_setname_np` refuses a longer name outright and would leave the thread without
        // it.
        std::string name = label.substr(0, 15);  // the kernel keeps 15 characters
        workers_.emplace_back([this, qos, name] { workerLoop(qos, name); });
    }
}

ThreadedQueue::~ThreadedQueue() {
    std::vector<detail::ScheduledEntry> dropped;
    {
        detail::JobSchedule::Lock lock(schedule_->mutex);
        schedule_->stop(lock);
        dropped = schedule_->dropPending(lock, 0);
        schedule_->changed.notify_all();
    }
    // Destroys the jobs after the mutex is released: their captures may run destructors that use
    // this queue and would lock it again.
    dropped.clear();
    for (std::thread& worker : workers_) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // destroyed from one of its own jobs: that job returns into a stopped loop
        } else {
            worker.join();
        }
    }
}

DispatchQueue& ThreadedQueue::background() {
    static ThreadedQueue pool("corvatune.bg", QualityOfService::userInitiated,
                              static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
    return pool;
}

void ThreadedQueue::workerLoop(QualityOfService qos, std::string name) {
    pthread_setname_np(pthread_self(), name.c_str());
    applyQualityOfService(qos);
    // The schedule outlives this object when the destructor detaches a worker.
    const std::shared_ptr<detail::JobSchedule> schedule = schedule_;
    detail::JobSchedule::Lock lock(schedule->mutex);
    detail::ScheduledEntry entry;
    while (!schedule->stopped(lock)) {
        const std::int64_t now = HostClock::nowNanos();
        if (schedule->popDue(lock, now, entry)) {
            schedule->run(lock, entry, now);
            // Lets go of the finished job's captures now, not when the next job replaces them
            // after a long sleep.
            entry = {};
            continue;
        }
        const std::int64_t deadline = schedule->nextDeadline(lock);
        if (deadline == detail::kNever) {
            schedule->changed.wait(lock);
        } else {
            // Waking early is harmless: the loop checks for a stop and for due jobs again.
            schedule->changed.wait_until(lock, toTimePoint(deadline));
        }
    }
}

void ThreadedQueue::async(Job job) {
    detail::JobSchedule::Lock lock(schedule_->mutex);
    schedule_->pushJob(lock, HostClock::nowNanos(), owner_, std::move(job));
}

void ThreadedQueue::asyncAfter(double delay, Job job) {
    // Taken before locking, so waiting for the mutex does not lengthen the delay. A negative delay
    // counts as 0.
    const std::int64_t deadline = HostClock::nowNanos() + HostClock::toNanos(std::max(0.0, delay));
    detail::JobSchedule::Lock lock(schedule_->mutex);
    schedule_->pushJob(lock, deadline, owner_, std::move(job));
}

void ThreadedQueue::sync(const Job& job) {
    // With a single worker the job could never start while that worker waits here.
    CORVATUNE_ASSERT(!isCurrent(), "sync() called from the queue it would wait for");
    // Capturing `job` by reference is enough, as this call does not return before the task has
    // run. The shared pointer makes the move-only task copyable within a job.
    auto task = std::make_shared<std::packaged_task<void()>>([&job] { job(); });
    std::future<void> done = task->get_future();
    async([task] { (*task)(); });
    done.wait();  // a queue destroyed first drops the task, which releases the wait
}

bool ThreadedQueue::isCurrent() const { return detail::JobSchedule::currentOwner() == owner_; }

std::unique_ptr<TimerSource> ThreadedQueue::makeTimer(Job handler) {
    return schedule_->makeTimer(owner_, std::move(handler));
}

const Clock& ThreadedQueue::clock() const { return HostClock::shared(); }

}  // namespace corvatune
