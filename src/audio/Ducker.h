#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DispatchQueue.h"

namespace corvatune {

/// Sidechain pumping: every registered kick briefly lowers the music bus. Kicks are scheduled
/// ahead of time, so the ducker does not listen to the audio; a 2 ms timer on its own queue
/// computes the gain the bus should have at the clock's time plus `latency` (the kicks' times
/// and the clock name the frames being rendered; `latency` covers the block the gain reaches
/// next), and hands it to `apply`. With no kick pending and the gain back at 1 the timer parks.
///
/// Thread-safety: `add`, `start`, `stop` and `setLatency` from any thread except the ducker's
/// queue (the engine calls them from the conductor's queue). `apply` and the ticks run on the
/// queue given at construction. `hits`, `timer` and `parked` are guarded by `lock`; `last` is
/// touched only on the queue.
class Ducker {
public:
    struct Hit {
        double time;
        float depth;
    };
    using Apply = std::function<void(float gain)>;

    static constexpr std::size_t kMaxHits = 24;
    static constexpr double kTickInterval = 0.002;
    static constexpr double kTickLeeway = 0.0002;
    static constexpr double kForgetAfter = 0.125;

    /// `queue` (serial) must outlive the ducker; its clock is the host clock of the hits.
    Ducker(DispatchQueue& queue, Apply apply);
    ~Ducker();
    Ducker(const Ducker&) = delete;
    Ducker& operator=(const Ducker&) = delete;

    void start();
    /// Drops the hits and, when it returns, the gain is back at 1.
    void stop();
    /// A kick heard at host time `time` (seconds) with `depth` (0…1) of ducking.
    void add(double time, float depth);

    void setLatency(double seconds) { latency_.store(seconds, std::memory_order_relaxed); }
    double latency() const { return latency_.load(std::memory_order_relaxed); }
    double attack() const { return attack_; }
    double release() const { return release_; }

    /// Inspection: the gain last applied (call on the queue, or when it is idle), the pending
    /// hits, and whether the timer is running, parked or absent.
    float lastGain() const { return last_; }
    std::vector<Hit> pendingHits() const;
    bool isRunning() const;
    bool isParked() const;

    /// The gain one hit gives at `age` seconds after its time.
    static float gainOf(const Hit& hit, double age, double attack, double release);

private:
    void tick();
    // These expect lock_ held and the timer made.
    void wakeNow();
    void sleepUntilAudible(double firstHit);

    Apply apply_;
    mutable std::mutex lock_;
    std::vector<Hit> hits_;
    DispatchQueue& queue_;
    std::unique_ptr<TimerSource> timer_;
    bool parked_ = false;
    // The ticks' grid: they fall on tickOrigin_ + n · kTickInterval until the timer is woken anew.
    double tickOrigin_ = 0;
    // While every pending hit lies ahead, the timer sleeps until the first grid tick that can
    // hear one (ticks before it would find nothing to do); an earlier hit wakes it.
    double sleepingUntil_ = 0;
    float last_ = 1.0f;
    std::atomic<double> latency_{0.02};
    double attack_ = 0.005;
    double release_ = 0.1;
};

}  // namespace corvatune
