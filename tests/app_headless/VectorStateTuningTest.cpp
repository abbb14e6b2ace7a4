// The program restarts itself once, first thing, asking glibc to keep off AVX-512 on CPUs that
// have it (AVX-512 copies there slow every later SSE instruction of a thread); a user's own
// choice of hardware capabilities is left alone, and other tunables are kept.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <csignal>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "app/VectorStateTuning.h"
#include "support/ChildProcess.h"

namespace corvatune {
namespace {

TEST(VectorStateTuning, AsksForTheCapabilitiesOnceAndKeepsOtherTunables) {
    const std::string ours = VectorStateTuning::kHardwareCapabilities;
    const struct {
        const char* current;
        std::optional<std::string> restartWith;
    } cases[] = {
        {nullptr, ours},
        {"", ours},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:" + ours},
        {"glibc.cpu.hwcaps=-AVX512F,-AVX512VL", std::nullopt},             // already restarted
        {"glibc.malloc.arena_max=2:glibc.cpu.hwcaps=-AVX2", std::nullopt},  // the user's own choice
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VectorStateTuning::tunablesToRestartWith(c.current), c.restartWith)
            << (c.current != nullptr ? c.current : "(unset)");
    }
}

std::string environmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    // Each entry ends in a NUL; one in front lets every entry be found as NUL NAME=value NUL.
    return '\0' + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real program, with and without the user's own capabilities: what it runs with.
TEST(VectorStateTuning, TheProgramRunsWithTheTunableOnlyWhereItHelps) {
    const bool hasAvx512 = __builtin_cpu_supports("avx512f");
    const struct {
        std::string given;
        std::string runsWith;
    } cases[] = {
        {"", hasAvx512 ? std::string(VectorStateTuning::kHardwareCapabilities) : ""},
        {"glibc.cpu.hwcaps=-AVX2", "glibc.cpu.hwcaps=-AVX2"},
    };
    for (const auto& c : cases) {
        QTemporaryDir directory;
        testing::ChildProcess child(testing::ChildProcess::Spec{
            .arguments = {CORVATUNE_PROGRAM, "--metrics", "--count", "4", "--interval", "0.5"},
            .environment = {"GLIBC_TUNABLES=" + c.given, "XDG_CONFIG_HOME=" + directory.path().toStdString()}});
        ASSERT_TRUE(child.isStarted());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // well after the restart
        const std::string environment = environmentOf(child.pid());
        child.stop(SIGTERM, 10);
        const std::string entry = std::string(1, '\0') + "GLIBC_TUNABLES=" + c.runsWith + '\0';
        EXPECT_NE(environment.find(entry), std::string::npos) << "given \"" << c.given << "\"";
    }
}

}  // namespace
}  // namespace corvatune
