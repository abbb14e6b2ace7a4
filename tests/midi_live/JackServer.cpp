#include "JackServer.h"

#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvatune::testing {

JackServer::JackServer()
    // One name for every run: JACK keeps a machine-wide table of at most eight server names, and a
    // server that was killed (as one test does) never gives its entry back, so a name per run
    // would fill the table after a few runs and no server could start again.
    : name_("corvatune-test"),
      log_((std::filesystem::temp_directory_path() / (name_ + ".log")).string()) {}

JackServer::~JackServer() {
    daemon_.stop(SIGTERM, 5.0);
    std::error_code ignored;
    std::filesystem::remove(log_, ignored);
}

bool JackServer::start(std::string& error, double timeoutSeconds) {
    // The probe's failed attempts while the server comes up would each print a paragraph.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    daemon_ = ChildProcess(ChildProcess::Spec{
        .arguments = {"jackd", "--no-realtime", "-d", "dummy", "--rate", std::to_string(kRate), "--period",
                      std::to_string(kPeriod)},
        .environment = {},
        .standardInput = "/dev/null",
        .standardOutput = log_,
        .standardError = log_});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline && daemon_.isRunning()) {
        jack_status_t status{};
        if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, &status)) {
            jack_client_close(probe);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    error = "jackd did not start: " + text.str();
    return false;
}

void JackServer::kill() { daemon_.stop(SIGKILL); }

}  // namespace corvatune::testing
