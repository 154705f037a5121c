#include "platform/ParvelMachineInformation.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(ParvelMachineInformation, OperatingSystemFromOsReleaseAndKernel) {
    struct Case {
        const char* name;
        const char* osRelease;
        const char* kernel;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"double-quoted PRETTY_NAME",
         "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "6.1.0-18-amd64",
         "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"},
        {"single quotes and escapes", "PRETTY_NAME='Arch Linux'\n", "6.9.1-arch1-1",
         "Arch Linux, kernel 6.9.1-arch1-1"},
        {"escaped quote inside", "PRETTY_NAME=\"My \\\"Own\\\" OS\"\r\n", "6.0", "My \"Own\" OS, kernel 6.0"},
        {"unquoted value", "PRETTY_NAME=Plain\n", "5.15", "Plain, kernel 5.15"},
        {"NAME when no PRETTY_NAME", "ID=x\nNAME=Fedora Linux\n", "6.8", "Fedora Linux, kernel 6.8"},
        {"PRETTY_NAME_EXTRA is another key", "PRETTY_NAME_EXTRA=no\n", "6.8", "Linux, kernel 6.8"},
        {"nothing known", "", "", "Linux"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParvelMachineInformation::operatingSystemText(c.osRelease, c.kernel), c.text);
    }
}

TEST(ParvelMachineInformation, MemoryInPowersOf1024) {
    const std::vector<std::pair<std::uint64_t, const char*>> cases = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {16ull << 30, "16 GB"},
        {25272795136ull, "23.5 GB"},
        {(1ull << 40) * 2, "2 TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ParvelMachineInformation::memoryText(bytes), text) << bytes;
    }
}

TEST(ParvelMachineInformation, CompactAndFallbackReports) {
    const ParvelMachineInformation machine{"Debian GNU/Linux 12 (bookworm), kernel 6.1.0", "", 8,
                                           16ull << 30};
    EXPECT_EQ(machine.compactReport("Jan 5, 2025 3:04:05 PM"),
              "Machine Info:\nCollected: Jan 5, 2025 3:04:05 PM\nOS: Debian GNU/Linux 12 (bookworm), kernel "
              "6.1.0\nComputer Name: Unknown\nProcessor Count: 8\nPhysical Memory: 16 GB");
    EXPECT_EQ(machine.fallbackReport("no such file."),
              "Machine overview unavailable: no such file.\nOS: Debian GNU/Linux 12 (bookworm), kernel "
              "6.1.0\nComputer Name: Unknown\nProcessor Count: 8\nPhysical Memory: 16 GB");

    const ParvelMachineInformation here = ParvelMachineInformation::current();
    EXPECT_GT(here.processorCount, 0);
    EXPECT_GT(here.physicalMemory, 0u);
    EXPECT_FALSE(here.operatingSystem.empty());
    EXPECT_NE(here.operatingSystem.find(", kernel "), std::string::npos) << here.operatingSystem;
}

} // namespace
} // namespace parvel
