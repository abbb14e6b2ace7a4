#include "sensing/SystemMonitor.h"

#include <algorithm>
#include <cmath>

#include "platform/Assert.h"
#include "platform/LinuxSystemQueries.h"

namespace corvatune {
namespace {

constexpr double kBytesPerGiB = 1073741824.0;
constexpr double kActivitySmoothing = 0.35;

// A counter step that, read as signed, is negative went backwards (a CPU taken offline and back,
// an iowait correction): 64-bit tick counters cannot really wrap in the lifetime of a machine.
bool wentBackwards(std::uint64_t delta) { return static_cast<std::int64_t>(delta) < 0; }

}  // namespace

SystemMonitor::SystemMonitor() : SystemMonitor(std::make_unique<LinuxSystemQueries>()) {}

SystemMonitor::SystemMonitor(std::unique_ptr<SystemQueries> queries) : queries_(std::move(queries)) {
    CORVATUNE_ASSERT(queries_ != nullptr, "the system monitor needs its system queries");
    physicalBytes_ = static_cast<double>(queries_->physicalMemoryBytes().value_or(0));
}

void SystemMonitor::sampleCPU(SystemMetrics& metrics) {
    const double now = queries_->uptime();
    if (queries_->readCpuTicks(rawTicks_)) {
        lastCores_.reserve(rawTicks_.size());  // sized now so that later loads allocate nothing
        history_.append(now, queries_->processCpuNanos(), rawTicks_);
        history_.removeOlderThan(now, kHistorySpan);
        const std::size_t referenceIndex = history_.referenceIndex(now, kWindow);
        const TickHistory::Sample& reference = history_.at(referenceIndex);
        const TickHistory::Sample& current = history_.newest();
        if (reference.time < now && reference.cores.size() == current.cores.size()) {
            computeLoads(reference, current, now);
        }
        // Later references are never older than this one: the samples before it are done with.
        history_.dropOldest(referenceIndex);
    }
    metrics.cores.assign(lastCores_.begin(), lastCores_.end());
    metrics.cpu = lastCPU_;
    metrics.externalCPU = lastExternalCPU_;
}

void SystemMonitor::computeLoads(const TickHistory::Sample& reference, const TickHistory::Sample& current,
                                 double now) {
    const std::size_t count = current.cores.size();
    lastCores_.resize(count);
    std::uint64_t busySum = 0;
    std::uint64_t totalSum = 0;
    std::size_t onlineCount = 0;
    for (std::size_t cpu = 0; cpu < count; ++cpu) {
        const TickHistory::Ticks& then = reference.cores[cpu];
        const TickHistory::Ticks& latest = current.cores[cpu];
        lastCores_[cpu] = 0;
        if (latest.online) ++onlineCount;
        // Unsigned arithmetic wraps instead of failing.
        const std::uint64_t busy = latest.busy - then.busy;
        const std::uint64_t total = latest.total - then.total;
        // A CPU offline at either end, or whose counters restarted, has no load to tell.
        if (!latest.online || !then.online || wentBackwards(busy) || wentBackwards(total - busy)) continue;
        if (total != 0) lastCores_[cpu] = std::min(static_cast<double>(busy) / static_cast<double>(total), 1.0);
        busySum += busy;
        totalSum += total;
    }
    lastCPU_ = totalSum == 0 ? 0 : std::min(static_cast<double>(busySum) / static_cast<double>(totalSum), 1.0);

    const std::uint64_t own = current.ownCPU;
    double ownShare = 0;
    if (own > reference.ownCPU && onlineCount > 0) {
        ownShare = (static_cast<double>(own - reference.ownCPU) / 1e9) /
                   ((now - reference.time) * static_cast<double>(onlineCount));
    }
    const double external = lastCPU_ - ownShare;
    lastExternalCPU_ = std::isnan(external) || external < 0 ? 0 : external;
}

void SystemMonitor::sampleMemory(SystemMetrics& metrics) {
    metrics.ramTotalGB = physicalBytes_ / kBytesPerGiB;
    if (const auto memory = queries_->readMemory()) {
        const auto used = static_cast<double>(memory->usedBytes);
        metrics.ramUsed = physicalBytes_ > 0 ? std::min(used / physicalBytes_, 1.0) : 0;
        metrics.ramUsedGB = used / kBytesPerGiB;
        metrics.ramWiredGB = static_cast<double>(memory->wiredBytes) / kBytesPerGiB;
        metrics.ramCompressedGB = static_cast<double>(memory->compressedBytes) / kBytesPerGiB;
        if (memory->swapUsedBytes) metrics.swapUsedGB = static_cast<double>(*memory->swapUsedBytes) / kBytesPerGiB;
    }
    if (const auto faults = queries_->readPageFaults()) updateActivity(*faults, queries_->uptime());
    metrics.memActivity = activity_;
    if (const auto level = queries_->readPressureLevel()) metrics.pressure = *level;
}

void SystemMonitor::updateActivity(std::uint64_t faults, double now) {
    // A counter that went backwards skips this reading and restarts the bookkeeping from it.
    if (lastFaultTime_ > 0 && now > lastFaultTime_ && faults >= lastFaults_) {
        const double rate = static_cast<double>(faults - lastFaults_) / (now - lastFaultTime_);
        activity_ += (activityForFaultRate(rate) - activity_) * kActivitySmoothing;
    }
    lastFaults_ = faults;
    lastFaultTime_ = now;
}

double SystemMonitor::activityForFaultRate(double faultsPerSecond) {
    const double activity = (std::log10(faultsPerSecond + 1) - 3.3) / 3;
    if (std::isnan(activity)) return 0;
    return std::clamp(activity, 0.0, 1.0);
}

}  // namespace corvatune
