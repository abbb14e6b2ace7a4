/*
 * Turns a list of scheduled hits into a gain curve, recomputed by a periodic timer. add stores
 * hits and wakes the timer when needed; tick drops old hits, applies the gain and decides whether
 * to keep ticking, sleep until the next hit or park. The lock guards the hits and the timer state,
 * but tick releases it before calling apply_.
 */
#include "audio/Ducker.h"

#include <algorithm>
#include <cmath>

namespace corvatune {

Ducker::Ducker(DispatchQueue& queue, Apply apply) : apply_(std::move(apply)), queue_(queue) {
    // add pushes before it trims, so one slot beyond the limit avoids a reallocation.
    hits_.reserve(kMaxHits + 1);
}

Ducker::~Ducker() {
    std::unique_ptr<TimerSource> timer;
    {
        std::lock_guard guard(lock_);
        timer = std::move(timer_);
    }
    if (timer) timer->cancel();
}

void Ducker::start() {
    std::lock_guard guard(lock_);
    if (timer_) return;
    // The timer lives inside the ducker and is cancelled before it goes: `this` stays valid.
    timer_ = queue_.makeTimer([this] { tick(); });
    wakeNow();
    timer_->resume();
}

void Ducker::stop() {
    std::unique_ptr<TimerSource> timer;
    {
        std::lock_guard guard(lock_);
        // With timer_ empty, a tick already under way can no longer reschedule it.
        timer = std::move(timer_);
        parked_ = false;
        hits_.clear();
    }
    if (timer) timer->cancel();
    // Runs on the serial queue, after any tick in progress, so that tick cannot leave a lowered
    // gain behind. Calling stop from that queue would deadlock.
    queue_.sync([this] {
        last_ = 1.0f;
        apply_(1.0f);
    });
}

void Ducker::add(double time, float depth) {
    std::lock_guard guard(lock_);
    hits_.push_back(Hit{time, depth});
    if (hits_.size() > kMaxHits) hits_.erase(hits_.begin());
    // sleepingUntil_ is 0 while the timer ticks normally, so only a parked timer or one sleeping
    // past this hit is woken.
    if (timer_ && (parked_ || time - latency() < sleepingUntil_)) wakeNow();
}

void Ducker::wakeNow() {
    tickOrigin_ = queue_.clock().now();
    sleepingUntil_ = 0;
    parked_ = false;
    timer_->schedule(tickOrigin_, kTickInterval, kTickLeeway);
}

void Ducker::sleepUntilAudible(double firstHit) {
    const double audible = firstHit - latency();
    // Rounds up to the tick grid: 5.1 ms after the origin is 2.55 ticks, so the wake falls at 6
    // ms. The small subtraction stops rounding noise from adding a tick.
    const double ticks = std::ceil((audible - tickOrigin_) / kTickInterval - 1e-9);
    const double wake = tickOrigin_ + std::max(ticks, 0.0) * kTickInterval;
    if (wake <= queue_.clock().now() + kTickInterval) return;  // the next tick comes first anyway
    sleepingUntil_ = wake;
    timer_->schedule(wake, kTickInterval, kTickLeeway);
}

std::vector<Ducker::Hit> Ducker::pendingHits() const {
    std::lock_guard guard(lock_);
    return hits_;
}

bool Ducker::isRunning() const {
    std::lock_guard guard(lock_);
    return timer_ != nullptr && !parked_;
}

bool Ducker::isParked() const {
    std::lock_guard guard(lock_);
    return timer_ != nullptr && parked_;
}

float Ducker::gainOf(const Hit& hit, double age, double attack, double release) {
    if (age < 0.0) return 1.0f;
    double shape;
    if (age < attack) {
        shape = age / attack;
    } else {
        // m is capped at 1, where shape is exactly 0 and the gain exactly 1; tick's comparisons
        // with 1 rely on that. Halfway through the release, a depth of 0.6 gives 0.7.
        const double m = std::min((age - attack) / release, 1.0);
        shape = 1.0 - (3.0 * m * m - 2.0 * m * m * m);
    }
    return static_cast<float>(1.0 - hit.depth * shape);
}

void Ducker::tick() {
    const double heard = queue_.clock().now() + latency();
    std::vector<Hit> live;
    {
        std::lock_guard guard(lock_);
        // Attack plus release last 0.105 s, less than kForgetAfter, so a hit is dropped only once
        // its gain is back at 1.
        std::erase_if(hits_, [heard](const Hit& hit) { return heard - hit.time > kForgetAfter; });
        live = hits_;
    }
    float gain = 1.0f;
    // Overlapping hits do not add up; the lowest gain wins.
    for (const Hit& hit : live) gain = std::min(gain, gainOf(hit, heard - hit.time, attack_, release_));

    if (!live.empty()) {
        const bool moved = std::fabs(gain - last_) > 0.002f;
        // Without this, a last step of 0.002 or less would leave the gain just under 1.
        const bool backToUnity = gain == 1.0f && last_ != 1.0f;
        if (moved || backToUnity) {
            last_ = gain;
            apply_(gain);
        } else if (gain != 1.0f) {
            return;
        }
    } else if (last_ != 1.0f) {
        last_ = 1.0f;
        apply_(1.0f);
    }

    if (last_ != 1.0f) return;
    std::lock_guard guard(lock_);
    // Looks at hits_ again, not at the copy, because add may have run since the lock was released.
    if (!hits_.empty()) {
        const bool allAhead = std::all_of(hits_.begin(), hits_.end(), [heard](const Hit& hit) { return hit.time > heard; });
        if (allAhead && timer_ && !parked_) {
            const auto first = std::min_element(hits_.begin(), hits_.end(),
                                                [](const Hit& a, const Hit& b) { return a.time < b.time; });
            sleepUntilAudible(first->time);
        }
        return;
    }
    if (timer_ && !parked_) {
        parked_ = true;
        sleepingUntil_ = 0;
        timer_->schedule(TimerSource::kDistantFuture, 0.0, 0.0);
    }
}

}  // namespace corvatune
