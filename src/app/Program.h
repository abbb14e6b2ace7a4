#pragma once

namespace corvatune {

/// The program's entry: reads the command line and runs the entry it names.
/// Returns the process exit status. Main thread only.
int runProgram(int argc, char** argv);

}  // namespace corvatune
