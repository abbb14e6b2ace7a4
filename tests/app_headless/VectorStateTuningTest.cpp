// The program restarts itself once, first thing, asking glibc to keep off AVX-512 on CPUs that
// have it (AVX-512 copies there slow every later SSE instruction of a thread); a user's own
// choice of hardware capabilities is left alone, and other tunables are kept. The restarted
// process keeps the program's name, so the usual tools find it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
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

// /proc/self/fd/N behaves as /proc/self/exe does: it names the file's path and leads to the open
// file itself, whatever later happens to that path.
TEST(VectorStateTuning, RestartsThroughTheProgramsPathWhileItStillLeadsToTheRunningFile) {
    const struct {
        const char* what;
        std::function<void(const std::string& path)> change;
        bool throughThePath;
    } cases[] = {
        {"untouched", [](const std::string&) {}, true},
        {"deleted", [](const std::string& path) { unlink(path.c_str()); }, false},
        {"replaced by an upgrade",
         [](const std::string& path) {
             std::ofstream(path + ".new") << "new version";
             chmod((path + ".new").c_str(), 0755);
             rename((path + ".new").c_str(), path.c_str());
         },
         false},
        {"no longer executable", [](const std::string& path) { chmod(path.c_str(), 0644); }, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir directory;
        const std::string path = directory.path().toStdString() + "/corvatune";
        std::ofstream(path) << "the running version";
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        const int running = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(running, 0);
        const std::string link = "/proc/self/fd/" + std::to_string(running);
        c.change(path);
        EXPECT_EQ(VectorStateTuning::restartPath(link), c.throughThePath ? path : link) << c.what;
        close(running);
    }
}

std::string outputOf(const std::vector<std::string>& command, const std::string& file) {
    testing::ChildProcess tool(testing::ChildProcess::Spec{.arguments = command, .environment = {}, .standardOutput = file});
    tool.stop(0, 10);
    return testing::readText(file);
}

std::vector<pid_t> pidsIn(const std::string& text) {
    std::istringstream in(text);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

// The real tools against the real program, once it has restarted (on a CPU that asks for it).
// Other programs of that name may run on the machine: the tools must list ours among them.
TEST(VectorStateTuning, TheRestartedProgramIsFoundByItsName) {
    QTemporaryDir directory;
    const std::string dir = directory.path().toStdString();
    testing::ChildProcess child(testing::ChildProcess::Spec{
        .arguments = {CORVATUNE_PROGRAM, "--metrics", "--count", "20", "--interval", "0.5"},
        .environment = {"GLIBC_TUNABLES=", "XDG_CONFIG_HOME=" + dir}});
    ASSERT_TRUE(child.isStarted());
    const pid_t pid = child.pid();
    if (__builtin_cpu_supports("avx512f")) {
        const std::string restarted =
            std::string(1, '\0') + "GLIBC_TUNABLES=" + VectorStateTuning::kHardwareCapabilities + '\0';
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (environmentOf(pid).find(restarted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(environmentOf(pid).find(restarted), std::string::npos) << "the program never restarted";
    }
    const std::string name = std::filesystem::path(CORVATUNE_PROGRAM).filename().string();
    const std::string comm = testing::readText("/proc/" + std::to_string(pid) + "/comm");
    const std::vector<pid_t> byPgrep = pidsIn(outputOf({"pgrep", "-x", name}, dir + "/pgrep.txt"));
    const std::vector<pid_t> byPidof = pidsIn(outputOf({"pidof", name}, dir + "/pidof.txt"));
    child.stop(SIGTERM, 10);
    EXPECT_EQ(comm, name + "\n");
    EXPECT_NE(std::find(byPgrep.begin(), byPgrep.end(), pid), byPgrep.end()) << "pgrep -x " << name;
    EXPECT_NE(std::find(byPidof.begin(), byPidof.end(), pid), byPidof.end()) << "pidof " << name;
}

}  // namespace
}  // namespace corvatune
