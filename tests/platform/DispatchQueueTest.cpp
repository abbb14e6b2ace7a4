// Behaviour shared by the real threaded queue and the virtual-time queue, run against both,
// plus what only one of them can show (real concurrency, exact virtual deadlines).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/HostClock.h"
#include "platform/ThreadedQueue.h"
#include "platform/VirtualTimeline.h"

using namespace corvatune;
using namespace std::chrono_literals;

namespace {

// Lets one test body drive either kind of queue: `pass(seconds)` lets that much time go by.
struct RealHarness {
    // Runs jobs on a thread of its own, so what they share with a test body needs a lock, an
    // atomic or a sync() in between.
    std::unique_ptr<DispatchQueue> queue = std::make_unique<ThreadedQueue>("test.queue", QualityOfService::userInteractive);
    double now() const { return HostClock::nowSeconds(); }
    void pass(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
    // Lets every already-due job finish.
    void drain() { queue->sync([] {}); }
};

// The timeline comes first because the queue is made from it and must be destroyed before it. Time
// moves only in pass(), so deadlines here are exact.
struct VirtualHarness {
    VirtualTimeline timeline{100.0};
    std::unique_ptr<DispatchQueue> queue = timeline.makeQueue("test.queue");
    double now() const { return timeline.now(); }
    void pass(double seconds) { timeline.advance(seconds); }
    void drain() { timeline.runDue(); }
};

// The base of a typed test depends on Harness, so the tests have to reach `h` through this->. Each
// test gets a fresh harness.
template <typename Harness>
class DispatchQueueContract : public ::testing::Test {
protected:
    Harness h;
};

using Harnesses = ::testing::Types<RealHarness, VirtualHarness>;
TYPED_TEST_SUITE(DispatchQueueContract, Harnesses);

// Collects values from jobs on any thread.
struct Log {
    std::mutex mutex;
    std::vector<int> values;
    void add(int v) {
        std::lock_guard lock(mutex);
        values.push_back(v);
    }
    std::vector<int> snapshot() {
        std::lock_guard lock(mutex);
        return values;
    }
};

}  // namespace

TYPED_TEST(DispatchQueueContract, JobsRunInSubmissionOrder) {
    Log log;
    // `i` is captured by value because the job can run after the loop has moved on. On the real
    // queue the drain's empty job stands behind these 200, so they are done when it returns.
    for (int i = 0; i < 200; ++i) this->h.queue->async([&log, i] { log.add(i); });
    this->h.drain();
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[i] = i;
    EXPECT_EQ(log.snapshot(), expected);
}

TYPED_TEST(DispatchQueueContract, DelayedJobsRunInDeadlineOrderAndNotEarly) {
    Log log;
    std::atomic<double> firstRan{0};
    const double start = this->h.now();
    // Submitted in the order 2, 1, 0 and expected as 0, 1, 2: the deadline decides, not the
    // submission. After 0.02 s only the job without a delay has run.
    this->h.queue->asyncAfter(0.06, [&] { log.add(2); });
    this->h.queue->asyncAfter(0.03, [&] {
        firstRan = this->h.queue->clock().now();
        log.add(1);
    });
    this->h.queue->async([&] { log.add(0); });
    this->h.pass(0.02);
    this->h.drain();
    EXPECT_EQ(log.snapshot(), (std::vector<int>{0}));
    this->h.pass(0.1);
    this->h.drain();
    EXPECT_EQ(log.snapshot(), (std::vector<int>{0, 1, 2}));
    EXPECT_GE(firstRan.load(), start + 0.03);
}

TYPED_TEST(DispatchQueueContract, DelayedJobWithStaleGenerationTicketDoesNothing) {
    // The owner's pattern: a delayed job carries the counter's value and acts only if it still holds.
    int generation = 0;
    int actions = 0;
    auto scheduleRecovery = [&] {
        // The first ticket is 1, and the sync() below raises the counter to 2, so that job does
        // nothing. The second recovery takes ticket 3, nothing changes the counter after it, and
        // `actions` becomes 1.
        const int ticket = ++generation;
        this->h.queue->asyncAfter(0.02, [&, ticket] {
            if (ticket == generation) ++actions;
        });
    };
    scheduleRecovery();
    this->h.queue->sync([&] { ++generation; });  // e.g. the user stopped: pending recoveries are void
    this->h.pass(0.05);
    this->h.drain();
    EXPECT_EQ(actions, 0);
    this->h.queue->sync([&] { scheduleRecovery(); });
    this->h.pass(0.05);
    this->h.drain();
    EXPECT_EQ(actions, 1);
}

// sync() returns only when the job is done, so the job may write to plain locals, and join() hands
// their values to the test's thread.
TYPED_TEST(DispatchQueueContract, SyncFromAnotherThreadRunsOnTheQueueAndWaits) {
    bool onQueue = false;
    int value = 0;
    std::thread caller([&] {
        this->h.queue->sync([&] {
            onQueue = this->h.queue->isCurrent();
            value = 42;
        });
    });
    caller.join();
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(this->h.queue->isCurrent());
}

TYPED_TEST(DispatchQueueContract, TimerStartsSuspendedAndFollowsCadenceChanges) {
    std::atomic<int> ticks{0};
    auto timer = this->h.queue->makeTimer([&] { ++ticks; });
    timer->schedule(this->h.now(), 0.120, 0.020);
    this->h.pass(0.3);
    EXPECT_EQ(ticks.load(), 0) << "a timer fires only once resumed";

    timer->resume();
    this->h.pass(0.5);  // slow cadence: fires at 0, 120, 240, 360, 480 ms
    const double fastStart = this->h.now();
    timer->schedule(fastStart, 0.008, 0.001);
    // Reads and resets in one step, so no firing is lost between the two. Five are expected, with
    // one either way allowed.
    const int slow = ticks.exchange(0);
    this->h.pass(0.4);  // fast cadence: about 50 firings
    timer->cancel();
    const int fast = ticks.load();
    // A loaded or instrumented machine may oversleep the pass: never more than one firing per
    // 8 ms of the time that really went by, plus the one at the start.
    const double fastSpan = this->h.now() - fastStart;
    EXPECT_GE(slow, 4);
    EXPECT_LE(slow, 6);
    EXPECT_GE(fast, 35);
    EXPECT_LE(fast, static_cast<int>(fastSpan / 0.008) + 2) << "over " << fastSpan << " s";
}

TYPED_TEST(DispatchQueueContract, ParkedTimerStaysQuietUntilWoken) {
    std::atomic<int> ticks{0};
    auto timer = this->h.queue->makeTimer([&] { ++ticks; });
    timer->schedule(this->h.now(), 0.002, 0.0002);
    timer->resume();
    this->h.pass(0.05);
    timer->schedule(TimerSource::kDistantFuture, 0, 0);
    // Waits for a firing already under way, so that it counts before the reset and not against the
    // quiet time.
    this->h.drain();
    const int beforePark = ticks.exchange(0);
    this->h.pass(0.2);
    EXPECT_GT(beforePark, 5);
    EXPECT_EQ(ticks.load(), 0);
    // A new schedule is enough to wake it; resume() is not needed again.
    timer->schedule(this->h.now(), 0.002, 0.0002);
    this->h.pass(0.05);
    EXPECT_GT(ticks.load(), 5);
}

TYPED_TEST(DispatchQueueContract, TimerCanParkItselfFromItsHandler) {
    std::atomic<int> ticks{0};
    std::unique_ptr<TimerSource> timer;
    // The handler refers to `timer` while it is still null here. That works because a new timer is
    // suspended and resume() comes after the assignment.
    timer = this->h.queue->makeTimer([&] {
        if (++ticks == 3) timer->schedule(TimerSource::kDistantFuture, 0, 0);
    });
    timer->schedule(this->h.now(), 0.002, 0);
    timer->resume();
    this->h.pass(0.1);
    this->h.drain();
    EXPECT_EQ(ticks.load(), 3);
}

TYPED_TEST(DispatchQueueContract, NothingRunsAfterTheQueueIsDestroyed) {
    std::atomic<int> ran{0};
    auto flag = std::make_shared<int>(0);
    std::weak_ptr<int> watch = flag;
    this->h.queue->asyncAfter(0.05, [&ran, flag] { ++ran; });
    auto timer = this->h.queue->makeTimer([&ran] { ++ran; });
    timer->schedule(this->h.now() + 0.05, 0.01, 0);
    timer->resume();
    // The waiting job now holds the only reference, so `watch` expires exactly when that job is
    // destroyed.
    flag.reset();
    this->h.queue.reset();
    EXPECT_TRUE(watch.expired()) << "pending jobs are released with the queue";
    // Goes past both deadlines of 0.05. drain() is no option now, since the real harness would use
    // the queue that is gone.
    this->h.pass(0.15);
    EXPECT_EQ(ran.load(), 0);
    timer.reset();  // a timer that outlives its queue is still safe to drop
}

TEST(ThreadedQueue, CancelWaitsForARunningHandlerAndNoneStartsAfterIt) {
    ThreadedQueue queue("test.cancel", QualityOfService::userInteractive);
    std::atomic<bool> inHandler{false};
    std::atomic<int> ticks{0};
    std::atomic<bool> finished{false};
    auto timer = queue.makeTimer([&] {
        ++ticks;
        inHandler = true;
        std::this_thread::sleep_for(30ms);
        finished = true;
        inHandler = false;
    });
    timer->schedule(HostClock::nowSeconds(), 0.001, 0);
    timer->resume();
    while (!inHandler) std::this_thread::yield();
    // Called while the handler sleeps, so a cancel() that did not wait would return before
    // `finished` is set. 50 ms later, time for many 1 ms periods, the count must be the same.
    timer->cancel();
    EXPECT_TRUE(finished.load()) << "cancel() returned while the handler was still running";
    const int atCancel = ticks.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ticks.load(), atCancel);
}

TEST(ThreadedQueue, DestroyedFromItsOwnJobWithoutDeadlock) {
    auto queue = std::make_shared<ThreadedQueue>("test.self", QualityOfService::userInitiated);
    std::atomic<bool> done{false};
    ThreadedQueue* raw = queue.get();
    // The job owns the last reference, so its reset() destroys the queue on the queue's own
    // thread, where waiting for that thread to end would never return.
    raw->async([q = std::move(queue), &done]() mutable {
        q.reset();
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done.load());
}

TEST(ThreadedQueue, BackgroundPoolRunsJobsConcurrently) {
    DispatchQueue& pool = ThreadedQueue::background();
    std::atomic<int> inside{0};
    std::atomic<int> peak{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        pool.async([&] {
            const int now = ++inside;
            int seen = peak.load();
            // Raises `peak` to `now` unless another job got as high first; a failed exchange
            // reloads `seen`, and the loop compares again.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(40ms);
            --inside;
            // Comes last: once this reaches 4 the test goes on to its end, and the counters
            // captured by reference go with it.
            ++finished;
        });
    }
    while (finished < 4) std::this_thread::sleep_for(1ms);
    EXPECT_GE(peak.load(), 2);
}

TEST(VirtualTimeline, JobsSeeTheirOwnDeadlineAsTheTime) {
    VirtualTimeline timeline(10.0);
    auto queue = timeline.makeQueue("v");
    std::vector<double> seen;
    queue->asyncAfter(0.25, [&] { seen.push_back(queue->clock().now()); });
    auto timer = queue->makeTimer([&] { seen.push_back(queue->clock().now()); });
    timer->schedule(10.1, 0.1, 0);
    timer->resume();
    // Timer and job mix by deadline: 10.1, 10.2, 10.25, 10.3. The next firing at 10.4 is too late,
    // and the clock still moves on to 10.35.
    timeline.advance(0.35);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_DOUBLE_EQ(seen[0], 10.1);
    EXPECT_DOUBLE_EQ(seen[1], 10.2);
    EXPECT_DOUBLE_EQ(seen[2], 10.25);
    EXPECT_DOUBLE_EQ(seen[3], 10.3);
    EXPECT_DOUBLE_EQ(timeline.now(), 10.35);
}

TEST(VirtualTimeline, QueuesOnOneTimelineInterleaveByDeadline) {
    VirtualTimeline timeline;
    auto a = timeline.makeQueue("a");
    auto b = timeline.makeQueue("b");
    std::vector<int> order;
    a->asyncAfter(0.3, [&] { order.push_back(3); });
    b->asyncAfter(0.1, [&] {
        order.push_back(1);
        // The delay counts from the running job's own time: 0.1 + 0.1 = 0.2, before the job at
        // 0.3. Counted from the end of the advance, it would not run within it.
        a->asyncAfter(0.1, [&] { order.push_back(2); });
    });
    timeline.advance(1.0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(timeline.nextDeadline(), std::numeric_limits<double>::infinity());
}

using DispatchQueueDeathTest = ::testing::Test;

TEST(DispatchQueueDeathTest, SyncOnItsOwnQueueIsAFault) {
    // This style starts the test program anew for the dying part instead of only forking, which
    // matters where threads are already running. The queues are made inside the statement so that
    // they live in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ThreadedQueue queue("test.death", QualityOfService::userInitiated);
            queue.sync([&] { queue.sync([] {}); });
        },
        "sync\\(\\) called from the queue");
    EXPECT_DEATH(
        {
            VirtualTimeline timeline;
            auto queue = timeline.makeQueue("v");
            queue->sync([&] { queue->sync([] {}); });
        },
        "sync\\(\\) called from the queue");
}
