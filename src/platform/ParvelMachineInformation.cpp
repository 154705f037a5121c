#include "platform/ParvelMachineInformation.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include <unistd.h>

namespace parvel {

namespace {

// An os-release value: a shell-style word, possibly in double or single quotes with backslash escapes.
std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        std::string text;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) {
                ++i;
            }
            text += value[i];
        }
        return text;
    }
    return std::string(value);
}

std::string osReleaseValue(std::string_view osRelease, std::string_view key) {
    std::size_t start = 0;
    while (start < osRelease.size()) {
        auto end = osRelease.find('\n', start);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        std::string_view line = osRelease.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=') {
            return unquoted(line.substr(key.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

std::string readSmallFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(qint64{64} * 1024).toStdString();
}

} // namespace

ParvelMachineInformation ParvelMachineInformation::current() {
    std::string osRelease = readSmallFile("/etc/os-release");
    if (osRelease.empty()) {
        osRelease = readSmallFile("/usr/lib/os-release");
    }
    ParvelMachineInformation information;
    information.operatingSystem = operatingSystemText(osRelease, QSysInfo::kernelVersion().toStdString());
    information.computerName = QSysInfo::machineHostName().toStdString();
    information.processorCount = QThread::idealThreadCount();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        information.physicalMemory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    return information;
}

std::string ParvelMachineInformation::operatingSystemText(std::string_view osRelease,
                                                          std::string_view kernelRelease) {
    std::string name = osReleaseValue(osRelease, "PRETTY_NAME");
    if (name.empty()) {
        name = osReleaseValue(osRelease, "NAME");
    }
    if (name.empty()) {
        name = "Linux";
    }
    if (!kernelRelease.empty()) {
        name += ", kernel ";
        name += kernelRelease;
    }
    return name;
}

std::string ParvelMachineInformation::memoryText(std::uint64_t bytes) {
    static constexpr const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    const QLocale c = QLocale::c();
    if (unit == 0) {
        return std::to_string(bytes) + " bytes";
    }
    // One decimal, dropped when it is zero: "16 GB", "15.6 GB".
    QString number = c.toString(value, 'f', 1);
    if (number.endsWith(QStringLiteral(".0"))) {
        number.chop(2);
    }
    return number.toStdString() + " " + units[unit];
}

std::string ParvelMachineInformation::detailLines() const {
    return "OS: " + operatingSystem +                                                             //
           "\nComputer Name: " + (computerName.empty() ? std::string("Unknown") : computerName) + //
           "\nProcessor Count: " + std::to_string(processorCount) +                               //
           "\nPhysical Memory: " + memoryText(physicalMemory);
}

std::string ParvelMachineInformation::compactReport(std::string_view collectedAt) const {
    return "Machine Info:\nCollected: " + std::string(collectedAt) + "\n" + detailLines();
}

std::string ParvelMachineInformation::fallbackReport(std::string_view reason) const {
    return "Machine overview unavailable: " + std::string(reason) + "\n" + detailLines();
}

} // namespace parvel
