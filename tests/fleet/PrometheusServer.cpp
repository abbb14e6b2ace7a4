/*
 * Writes a configuration and runs the prometheus program with it as a child process. Port and
 * directory are fixed in the constructor, so start() after stop() brings back the same address and
 * stored data.
 */
#include "fleet/PrometheusServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sensing/PrometheusClient.h"

namespace corvatune::testing {

// Binding to port 0 lets the system choose a free one, and getsockname reads the choice back. The
// result is 0 if either call fails.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// The configuration is complete on disk when the constructor returns, since the stream closes
// there. Without targets the scrape section is left out.
PrometheusServer::PrometheusServer(std::string dir, std::vector<std::string> targets, int scrapeSeconds)
    : dir_(std::move(dir)), port_(freeLoopbackPort()) {
    std::filesystem::create_directories(dir_ + "/data");
    std::ofstream config(dir_ + "/prometheus.yml");
    config << "global:\n  scrape_interval: " << scrapeSeconds << "s\n  evaluation_interval: " << scrapeSeconds << "s\n";
    if (!targets.empty()) {
        config << "scrape_configs:\n  - job_name: node\n    static_configs:\n      - targets: [";
        for (std::size_t i = 0; i < targets.size(); ++i) config << (i > 0 ? ", " : "") << "'" << targets[i] << "'";
        config << "]\n";
    }
}

bool PrometheusServer::start(double timeoutSeconds) {
    // A server still running would hold the port and the storage, so it is ended first.
    stop();
    process_ = ChildProcess({.arguments = {"prometheus", "--config.file=" + dir_ + "/prometheus.yml",
                                           "--storage.tsdb.path=" + dir_ + "/data",
                                           "--storage.tsdb.retention.time=100y",
                                           "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                             .environment = {},
                             .standardInput = "/dev/null",
                             .standardOutput = "/dev/null",
                             .standardError = dir_ + "/prometheus.log"});
    PrometheusClient client(url());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Also ends when the process exits early, for instance over a bad configuration, instead of
    // using up the timeout.
    while (std::chrono::steady_clock::now() < deadline && process_.isRunning()) {
        if (client.get("/-/ready", {}).error.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void PrometheusServer::stop() {
    // The check lets start() and the destructor call this when nothing was started. SIGTERM asks
    // Prometheus for an orderly shutdown.
    if (process_.isStarted()) process_.stop(SIGTERM, 10);
}

}  // namespace corvatune::testing
