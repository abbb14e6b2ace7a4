/*
 * Gives the restart its chance first, then runs the program.
 */
#include "app/Program.h"
#include "app/VectorStateTuning.h"

int main(int argc, char** argv) {
    corvatune::VectorStateTuning::restartIfNeeded(argv);
    return corvatune::runProgram(argc, argv);
}
