/*
 * Finds a display number nobody uses, starts Xvfb on it and polls its Unix socket until a
 * connection succeeds. A number that does not work out costs one round of the loop, and one
 * deadline covers the whole search. display_ is set only on success.
 */
#include "support/PrivateXServer.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

namespace corvatune::testing {
namespace {

bool acceptsClients(int display) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

}  // namespace

// SIGTERM lets Xvfb remove its lock file and socket, which frees the number for later runs.
PrivateXServer::~PrivateXServer() { server_.stop(SIGTERM); }

bool PrivateXServer::start(std::string* error, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Spread the starting points, so that parallel tests rarely race for one number.
    const int first = 300 + static_cast<int>(getpid() % 400);
    // Process 12345 starts at 300 + 345 = 645 and tries up to 684.
    for (int display = first; display < first + 40 && std::chrono::steady_clock::now() < deadline; ++display) {
        if (std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock")) continue;
        // A server may listen without a lock file. Were it not skipped, the wait below would take
        // its answer for that of the new Xvfb.
        if (acceptsClients(display)) continue;
        const std::string name = ":" + std::to_string(display);
        server_ = ChildProcess(ChildProcess::Spec{
            .arguments = {"Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, .environment = {}});
        while (std::chrono::steady_clock::now() < deadline && server_.isRunning()) {
            if (acceptsClients(display)) {
                display_ = name;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        server_.stop(SIGKILL);  // lost the number to another server, or it failed: try the next
    }
    if (error) *error = "Xvfb did not come up on any free display";
    return false;
}

}  // namespace corvatune::testing
