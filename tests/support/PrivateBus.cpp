/*
 * Writes a bus configuration into a fresh temporary directory, runs dbus-daemon on it through the
 * shell, and keeps the address and process id that the daemon prints. The constructor does all the
 * starting. When a step fails it leaves a reason in error_ and pid_ at -1, so a caller checks
 * isRunning() before using the address. The destructor signals the daemon and then deletes the
 * directory.
 */
#include "support/PrivateBus.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace corvatune::testing {

PrivateBus::PrivateBus(Type type) {
    char pattern[] = "/tmp/corvatune-bus-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        error_ = "no temporary directory";
        return;
    }
    directory_ = pattern;
    const std::string config = directory_ + "/bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>" << (type == Type::system ? "system" : "session") << "</type>\n"
                             "  <listen>unix:path=" << directory_ << "/bus</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    // --fork returns once the bus listens; it prints the address and then the daemon's pid.
    const std::string command = "dbus-daemon --config-file=" + config + " --fork --print-address=1 --print-pid=1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        error_ = "cannot run dbus-daemon";
        return;
    }
    char address[512] = {};
    long pid = -1;
    // The reads follow the order of the output: the address line, then the number. pid_ is set
    // only when both succeed, so a running bus has its address too.
    if (std::fgets(address, sizeof address, output) != nullptr && std::fscanf(output, "%ld", &pid) == 1) {
        address_ = address;
        while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
        pid_ = static_cast<pid_t>(pid);
    }
    const int status = pclose(output);
    if (pid_ <= 0) error_ = "dbus-daemon did not start (status " + std::to_string(status) + ")";
}

PrivateBus::~PrivateBus() {
    // The forked daemon is no child of this process, so it is signalled by number and not waited
    // for. Without the guard, the -1 of a failed start would make kill signal every process this
    // user may signal.
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

}  // namespace corvatune::testing
