/*
 * Turns SIGINT and SIGTERM into a flag to be polled, since a signal handler may do little more
 * than set a volatile sig_atomic_t.
 */
#include "app/StopSignals.h"

#include <csignal>

namespace corvatune {
namespace {

volatile sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool stopWasRequested() { return stopRequested != 0; }

}  // namespace corvatune
