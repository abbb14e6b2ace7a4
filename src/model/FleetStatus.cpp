/*
 * Copies the poller's latest status into members on each timer tick, and rebuilds names_ and
 * roles_ from that copy before the signal goes out.
 */
#include "model/FleetStatus.h"

namespace corvatune {

namespace {
constexpr int kRefreshMilliseconds = 500;
}

FleetStatus::FleetStatus(std::shared_ptr<const PrometheusPoller> poller, QObject* parent)
    : QObject(parent), poller_(std::move(poller)) {
    connect(&timer_, &QTimer::timeout, this, &FleetStatus::refresh);
    timer_.start(kRefreshMilliseconds);
}

void FleetStatus::refresh() {
    PrometheusPoller::Status next = poller_->status();
    if (next.polls == status_.polls) return;
    const bool differs = next.error != status_.error || next.machines != status_.machines ||
                         next.voiceNames != status_.voiceNames || next.topology != status_.topology;
    // The comparison comes before this move, which gives up next's contents. The copy is kept even
    // when nothing differs, so the new poll count is remembered.
    status_ = std::move(next);
    if (!differs) return;
    names_.clear();
    for (const std::string& name : status_.voiceNames) names_.push_back(QString::fromStdString(name));
    roles_ = CoreRoles(status_.topology);
    emit changed();
}

}  // namespace corvatune
