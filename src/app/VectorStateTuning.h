#pragma once

#include <optional>
#include <string>

namespace corvatune {

/// On CPUs with AVX-512, glibc picks AVX-512 versions of memcpy, memset and their kin. On some of
/// them (seen on virtualised Xeon servers) those leave the vector unit in a state in which every
/// later SSE instruction of the thread runs many times slower, until something resets it: the
/// synthesis rendered about twelve times slower inside the program than in a benchmark, and the
/// mix and the software renderer suffer alike. glibc reads its tunables only when a process
/// starts, so the program starts itself again, once, asking glibc not to use AVX-512; the
/// AVX2 versions it then picks are as fast for the copies a music program makes.
///
/// Main thread, first thing in main, before any other thread exists.
class VectorStateTuning {
public:
    /// The GLIBC_TUNABLES value to restart with, given the current one (null when unset), or
    /// nothing when no restart is wanted: the value already asks for it, or the user has chosen
    /// hardware capabilities of their own.
    static std::optional<std::string> tunablesToRestartWith(const char* current);

    /// Restarts the program with those tunables when the CPU has AVX-512 and they are wanted.
    /// Returns only when no restart happened (or it failed, leaving everything as it was).
    static void restartIfNeeded(char** argv);

    /// The file to restart through, given a link to the running program (`/proc/self/exe`): the
    /// path the link names, so that the kernel names the restarted process after the program
    /// and `ps`, `pgrep -x`, `pidof` and `killall` find it by its name; the link itself when
    /// that path no longer leads to the running program (deleted, replaced by an upgrade, no
    /// longer executable), so that the restart still runs the same program.
    static std::string restartPath(const std::string& link);

    static constexpr const char* kHardwareCapabilities = "glibc.cpu.hwcaps=-AVX512F,-AVX512VL";
};

}  // namespace corvatune
