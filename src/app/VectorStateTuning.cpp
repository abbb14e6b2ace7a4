#include "app/VectorStateTuning.h"

#include <limits.h>
#include <sys/stat.h>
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

std::string VectorStateTuning::restartPath(const std::string& link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return link;
    const std::string path(target, static_cast<std::size_t>(length));
    // The link leads to the running file whatever happened to its path; the path must still
    // name that very file.
    struct stat running {};
    struct stat named {};
    if (stat(link.c_str(), &running) != 0 || stat(path.c_str(), &named) != 0) return link;
    if (running.st_dev != named.st_dev || running.st_ino != named.st_ino) return link;
    return access(path.c_str(), X_OK) == 0 ? path : link;
}

void VectorStateTuning::restartIfNeeded(char** argv) {
#if defined(__x86_64__) || defined(__i386__)
    if (argv == nullptr || argv[0] == nullptr || !__builtin_cpu_supports("avx512f")) return;
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> before = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    const std::optional<std::string> tunables = tunablesToRestartWith(current);
    if (!tunables) return;
    if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
    // The kernel names a process after the file it was started from: through /proc/self/exe
    // every tool would see it as "exe".
    execv(restartPath("/proc/self/exe").c_str(), argv);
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
