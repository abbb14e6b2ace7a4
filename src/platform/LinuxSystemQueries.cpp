/*
 * Answers questions about the machine by reading kernel text files and handing the text to the
 * `proc` parsers. The files for repeated sampling are opened once by the constructor, while CPU
 * layout files are opened, read and closed per call. A file that cannot be read becomes an empty
 * result or false, except where `sysconf` offers a substitute or a missing part counts as zero.
 */
#include "platform/LinuxSystemQueries.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ProcParsers.h"

namespace corvatune {
namespace {

// A failed clock read gives 0, which callers cannot tell from a real zero.
double readClockSeconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Stays in integers, so no nanoseconds are lost to rounding as the count grows.
std::uint64_t readClockNanos(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

// The memory statistics of every zram device (compressed swap in RAM), sorted by path.
std::vector<ProcFile> openZramStats(const std::string& root) {
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(root + "sys/block", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("zram")) paths.push_back(entry.path().string() + "/mm_stat");
    }
    // Directory iteration has no defined order; sorting makes it repeatable.
    std::sort(paths.begin(), paths.end());
    std::vector<ProcFile> files;
    for (const auto& path : paths) {
        ProcFile file(path, 256);
        // Devices whose statistics cannot be opened are left out, and one that appears later is
        // not picked up.
        if (file.isOpen()) files.push_back(std::move(file));
    }
    return files;
}

// Lets paths be built by plain concatenation: "/tmp/saved" becomes "/tmp/saved/", and "/" stays as
// it is.
std::string withTrailingSlash(std::string root) {
    if (root.empty() || root.back() != '/') root.push_back('/');
    return root;
}

}  // namespace

SystemClocks SystemClocks::real() {
    return {[] { return readClockSeconds(CLOCK_BOOTTIME); },
            [] { return readClockNanos(CLOCK_PROCESS_CPUTIME_ID); }};
}

// `root_` is declared before the files in the class, so it is already normalised when their paths
// are built from it.
LinuxSystemQueries::LinuxSystemQueries(std::string root, SystemClocks clocks)
    : root_(withTrailingSlash(std::move(root))),
      clocks_(std::move(clocks)),
      stat_(root_ + "proc/stat", 16384),
      meminfo_(root_ + "proc/meminfo", 4096),
      vmstat_(root_ + "proc/vmstat", 8192),
      memoryPressure_(root_ + "proc/pressure/memory", 256),
      zramStats_(openZramStats(root_)) {}

double LinuxSystemQueries::uptime() { return clocks_.uptime(); }

std::uint64_t LinuxSystemQueries::processCpuNanos() { return clocks_.processCpuNanos(); }

bool LinuxSystemQueries::readCpuTicks(std::vector<CpuTicks>& ticks) {
    const auto text = stat_.read();
    return text && proc::parseCpuTicks(*text, ticks);
}

std::optional<std::uint64_t> LinuxSystemQueries::physicalMemoryBytes() {
    if (const auto text = meminfo_.read()) {
        // A total of 0 is treated like a missing one and leads to the fallback.
        if (const auto total = proc::parseMeminfo(*text).total; total && *total > 0) return total;
    }
    // `sysconf` describes the running machine whatever `root_` says, so with saved files that lack
    // a total this is the host's memory.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::nullopt;
    // Both factors are widened first, because the product can exceed a 32-bit `long`.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<SystemQueries::MemoryFigures> LinuxSystemQueries::readMemory() {
    const auto text = meminfo_.read();
    if (!text) return std::nullopt;
    const proc::Meminfo info = proc::parseMeminfo(*text);
    // Used memory is derived from these two, so without either the whole reading fails.
    if (!info.total || !info.available) return std::nullopt;
    MemoryFigures figures;
    // Both optionals hold values here, so this compares the numbers. A total of 16 GiB with 10
    // available gives 6 used; the guard keeps the unsigned subtraction from wrapping.
    figures.usedBytes = info.total > info.available ? *info.total - *info.available : 0;
    // Lines an older kernel lacks count as nothing of that kind.
    figures.wiredBytes = info.mlocked.value_or(0) + info.kernelStack.value_or(0) + info.pageTables.value_or(0) +
                         info.slabUnreclaimable.value_or(0);
    figures.compressedBytes = info.zswap.value_or(0) + zramMemoryUsed();
    // Without both swap lines the field keeps its default.
    if (info.swapTotal && info.swapFree) {
        figures.swapUsedBytes = *info.swapTotal > *info.swapFree ? *info.swapTotal - *info.swapFree : 0;
    }
    return figures;
}

std::uint64_t LinuxSystemQueries::zramMemoryUsed() {
    std::uint64_t total = 0;
    for (auto& file : zramStats_) {
        // A device that fails to read or parse adds 0, so the others still count.
        if (const auto text = file.read()) total += proc::parseZramMemoryUsed(*text).value_or(0);
    }
    return total;
}

std::optional<std::uint64_t> LinuxSystemQueries::readPageFaults() {
    const auto text = vmstat_.read();
    if (!text) return std::nullopt;
    // The kernel's counter is cumulative, so a rate takes the difference of two readings.
    return proc::parseVmstatCounter(*text, "pgfault");
}

std::optional<int> LinuxSystemQueries::readPressureLevel() {
    const auto text = memoryPressure_.read();
    if (!text) return std::nullopt;
    return proc::parsePressureLevel(*text);
}

int LinuxSystemQueries::logicalCpuCount() {
    std::vector<CpuTicks> ticks;
    // Counts the entries the parser delivers, so the result matches the length of the list from
    // `readCpuTicks`.
    if (readCpuTicks(ticks)) return static_cast<int>(ticks.size());
    // Without /proc the layout is unknown; the online count is the best guess.
    return static_cast<int>(std::max(0L, sysconf(_SC_NPROCESSORS_ONLN)));
}

std::optional<std::int64_t> LinuxSystemQueries::cpuCapacity(int cpu) {
    const auto text =
        ProcFile::readOnce(root_ + "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity");
    // Not every machine provides this file, so an empty result is a normal answer.
    if (!text) return std::nullopt;
    return proc::parseInteger(*text);
}

std::optional<std::vector<int>> LinuxSystemQueries::hybridCpus(HybridCoreType type) {
    // The kernel creates these two devices on hybrid x86 processors; elsewhere the read fails and
    // the result is empty.
    const char* device = type == HybridCoreType::performance ? "cpu_core" : "cpu_atom";
    const auto text = ProcFile::readOnce(root_ + "sys/devices/" + device + "/cpus");
    if (!text) return std::nullopt;
    return proc::parseCpuList(*text);
}

}  // namespace corvatune
