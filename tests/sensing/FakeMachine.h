#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/LinuxSystemQueries.h"

namespace corvatune::testing {

/// A /proc tree in a fresh temporary directory whose files a test rewrites between samples
/// (in place, so descriptors kept open see the new text), with clocks the test sets.
class FakeMachine {
public:
    struct Cpu {
        std::uint64_t busy;
        std::uint64_t idle;
    };

    FakeMachine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvatune-machine-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        EXPECT_FALSE(root_.empty());
        std::filesystem::create_directories(root_ / "proc" / "pressure");
    }
    ~FakeMachine() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    const std::filesystem::path& root() const { return root_; }

    void write(const std::string& relativePath, const std::string& text) {
        const auto path = root_ / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::trunc) << text;
    }

    /// /proc/stat listing `cpus` as cpu0, cpu1, … (busy ticks as user time, idle as idle time).
    void writeTicks(const std::vector<Cpu>& cpus) {
        std::vector<std::pair<int, Cpu>> numbered;
        for (std::size_t i = 0; i < cpus.size(); ++i) numbered.emplace_back(static_cast<int>(i), cpus[i]);
        writeNumberedTicks(numbered);
    }

    /// /proc/stat listing only the given CPU numbers (others are offline).
    void writeNumberedTicks(const std::vector<std::pair<int, Cpu>>& cpus) {
        std::string text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
        for (const auto& [number, cpu] : cpus) {
            text += "cpu" + std::to_string(number) + " " + std::to_string(cpu.busy) + " 0 0 " +
                    std::to_string(cpu.idle) + " 0 0 0 0 0 0\n";
        }
        write("proc/stat", text + "intr 12345 0 0\nctxt 999\n");
    }

    void writeFaults(std::uint64_t faults) { write("proc/vmstat", "pgfault " + std::to_string(faults) + "\n"); }

    /// Queries over this tree whose clocks read `uptime` and `ownCpuNanos` below.
    std::unique_ptr<LinuxSystemQueries> queries() {
        return std::make_unique<LinuxSystemQueries>(root_.string(),
                                                    SystemClocks{[this] { return uptime; }, [this] { return ownCpuNanos; }});
    }

    double uptime = 100;
    std::uint64_t ownCpuNanos = 0;

private:
    std::filesystem::path root_;
};

}  // namespace corvatune::testing
