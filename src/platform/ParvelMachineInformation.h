#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parvel {

// What the bug reports say about the machine.
struct ParvelMachineInformation {
    std::string operatingSystem; // the distribution's own name and the kernel release
    std::string computerName;    // empty when unknown
    int processorCount = 0;
    std::uint64_t physicalMemory = 0; // bytes

    // This machine, read now. Any thread.
    static ParvelMachineInformation current();

    // PRETTY_NAME of an os-release file (NAME when it has none, else "Linux"), then ", kernel " and the
    // kernel release when there is one.
    static std::string operatingSystemText(std::string_view osRelease, std::string_view kernelRelease);
    // The memory style of a byte count: powers of 1024 with "KB", "MB", "GB" ("16 GB", "15.6 GB").
    static std::string memoryText(std::uint64_t bytes);

    // "OS: ", "Computer Name: ", "Processor Count: " and "Physical Memory: " lines, joined by line
    // feeds, none after the last.
    std::string detailLines() const;
    // "Machine Info:", "Collected: " + collectedAt, then the detail lines.
    std::string compactReport(std::string_view collectedAt) const;
    // "Machine overview unavailable: " + reason, then the detail lines.
    std::string fallbackReport(std::string_view reason) const;
};

} // namespace parvel
