#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "sensing/CoreRoles.h"
#include "sensing/PrometheusPoller.h"

namespace corvatune {

/// What the window shows of the fleet the music comes from: how many machines, each voice's
/// name and role, and the server's failure, if any. Reads the poller twice a second and says
/// `changed` when any of it differs. Main thread only.
class FleetStatus : public QObject {
    Q_OBJECT
public:
    explicit FleetStatus(std::shared_ptr<const PrometheusPoller> poller, QObject* parent = nullptr);

    /// The address of the server the figures come from.
    QString server() const { return QString::fromStdString(poller_->server()); }
    std::size_t machineCount() const { return status_.machines; }
    /// The instance or group name of each voice, in voice order.
    const std::vector<QString>& voiceNames() const { return names_; }
    /// The voices' roles (from the fleet's topology).
    const CoreRoles& roles() const { return roles_; }
    /// Empty while the server answers; else one line naming it.
    QString error() const { return QString::fromStdString(status_.error); }

signals:
    void changed();

private:
    void refresh();

    std::shared_ptr<const PrometheusPoller> poller_;
    PrometheusPoller::Status status_;
    std::vector<QString> names_;
    CoreRoles roles_;
    QTimer timer_;
};

}  // namespace corvatune
