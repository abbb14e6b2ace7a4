#pragma once

namespace corvatune::testing {

// Instrumented code runs several times slower: sample timing is not measured there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kTimingIsMeaningful = false;
#elif defined(__has_feature)
inline constexpr bool kTimingIsMeaningful = !(__has_feature(address_sanitizer) || __has_feature(thread_sanitizer));
#else
inline constexpr bool kTimingIsMeaningful = true;
#endif

}  // namespace corvatune::testing
