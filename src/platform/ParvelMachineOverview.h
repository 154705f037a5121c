#pragma once

#include "platform/ParvelMachineInformation.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <string>

namespace parvel {

// The program that prints the machine overview of a full bug report, run with an argument vector (never
// through a shell).
struct ParvelOverviewCommand {
    QString program;
    QStringList arguments;
    // Passed to the program in PARVEL_SOUNDFONT_IN_USE; empty when none is loaded.
    QString soundFontInUse;
    // A program still running after this long is stopped, so that it cannot hold up the log store.
    std::chrono::milliseconds timeLimit{30000};
};

namespace ParvelMachineOverview {

// User-defaults key of a program that replaces the built-in overview.
inline constexpr const char* programKey = "ParvelSystemProfilerProgram";

// The overview script this project installs, or the copy in the source tree when it is not installed.
QString defaultProgram();

// The program's standard output and standard error, read while it runs, as the text it printed. When it
// cannot be started, or prints nothing but white space, or prints bytes that are not UTF-8, the fallback
// report of `machine` with the reason. Blocks until the program ends; any thread. The program runs in a
// process group of its own, which is stopped whole when the time limit passes.
std::string report(const ParvelOverviewCommand& command, const ParvelMachineInformation& machine);

// At quit, which never waits on an overview: stops the process group of every program running now, and
// from then on report() starts none and answers the fallback at once. Any thread.
void stopAllAtQuit();
// Undoes stopAllAtQuit(), for a process that goes on (tests).
void allowRunsAgain();

} // namespace ParvelMachineOverview
} // namespace parvel
