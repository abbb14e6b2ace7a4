#pragma once

namespace corvatune {

/// SIGINT and SIGTERM ask a command-line entry to stop cleanly instead of killing it; installed
/// without SA_RESTART, so they also cut a sleep short. A closed pipe shows as a failed write
/// instead of killing the process. Main thread only; `stopWasRequested` may be read anywhere.
void installStopSignals();
bool stopWasRequested();

}  // namespace corvatune
