#include "app/Program.h"

int main(int argc, char** argv) { return corvatune::runProgram(argc, argv); }
