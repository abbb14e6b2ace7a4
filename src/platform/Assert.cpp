/*
 * Prints the broken rule and its source position to stderr, then aborts, so control never returns
 * to the check.
 */
#include "platform/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace corvatune {

void assertionFailed(const char* condition, const char* message, const char* file, int line) {
    std::fprintf(stderr, "corvatune: internal error: %s (%s) at %s:%d\n", message, condition, file, line);
    std::abort();
}

}  // namespace corvatune
