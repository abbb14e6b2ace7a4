#pragma once

// Checks for programming faults that must never ship silently: they stay on in release builds.
// A failed check prints one line naming the broken rule and aborts.

namespace corvatune {

[[noreturn]] void assertionFailed(const char* condition, const char* message, const char* file, int line);

}  // namespace corvatune

#define CORVATUNE_ASSERT(condition, message)                                          \
    do {                                                                              \
        if (!(condition)) ::corvatune::assertionFailed(#condition, message, __FILE__, __LINE__); \
    } while (false)
