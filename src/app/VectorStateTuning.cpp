#include "app/VectorStateTuning.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace corvatune {

std::optional<std::string> VectorStateTuning::tunablesToRestartWith(const char* current) {
    const std::string_view existing = current != nullptr ? current : "";
    // A user who sets the capabilities decides; so does an earlier restart, which set ours.
    if (existing.find("glibc.cpu.hwcaps") != std::string_view::npos) return std::nullopt;
    if (existing.empty()) return std::string(kHardwareCapabilities);
    return std::string(existing) + ":" + kHardwareCapabilities;
}

void VectorStateTuning::restartIfNeeded(char** argv) {
#if defined(__x86_64__) || defined(__i386__)
    if (argv == nullptr || argv[0] == nullptr || !__builtin_cpu_supports("avx512f")) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> before = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    const std::optional<std::string> tunables = tunablesToRestartWith(current);
    if (!tunables) return;
    if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
    // Only reached when the restart failed: run as we are, with the environment as it was.
    if (before) {
        setenv("GLIBC_TUNABLES", before->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
#else
    (void)argv;
#endif
}

}  // namespace corvatune
