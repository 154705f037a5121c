#include "platform/ParvelMachineOverview.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <csignal>
#include <mutex>
#include <set>

#include <sys/types.h>
#include <unistd.h>

namespace parvel::ParvelMachineOverview {

namespace {

bool isBlank(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

bool isUTF8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The process groups of the programs running now, and whether the application is quitting.
struct RunningPrograms {
    std::mutex mutex;
    std::set<qint64> groups;
    bool stopped = false;
};

RunningPrograms& runningPrograms() {
    static RunningPrograms programs;
    return programs;
}

void stopGroup(qint64 group) {
    if (group > 0) {
        ::kill(-static_cast<pid_t>(group), SIGKILL);
    }
}

} // namespace

QString defaultProgram() {
    QString installed = QStringLiteral(PARVEL_SYSTEM_OVERVIEW_INSTALLED);
    if (QFileInfo(installed).isExecutable()) {
        return installed;
    }
    return QStringLiteral(PARVEL_SYSTEM_OVERVIEW_SOURCE);
}

std::string report(const ParvelOverviewCommand& command, const ParvelMachineInformation& machine) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARVEL_SOUNDFONT_IN_USE"), command.soundFontInUse);
    process.setProcessEnvironment(environment);
    // Its own group, so that what the program starts in turn is stopped with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    RunningPrograms& running = runningPrograms();
    {
        std::lock_guard lock(running.mutex);
        if (running.stopped) {
            return machine.fallbackReport("the application is quitting.");
        }
    }
    // Started outside the lock (a fork while a lock is held is one ThreadSanitizer loses track of); a quit
    // in between is seen once the group is entered below, and the program is stopped at once.
    process.start(command.program, command.arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        const QString reason = command.program.isEmpty()
                                   ? QStringLiteral("no program is set.")
                                   : QStringLiteral("%1: %2").arg(command.program, process.errorString());
        return machine.fallbackReport(reason.toStdString());
    }
    const qint64 group = process.processId();
    {
        std::lock_guard lock(running.mutex);
        if (running.stopped) {
            stopGroup(group);
            process.waitForFinished(-1);
            return machine.fallbackReport("the application is quitting.");
        }
        running.groups.insert(group);
    }

    // Read as it arrives, so that a large output never fills the pipe and stalls the program.
    QByteArray output;
    const auto deadline = std::chrono::steady_clock::now() + command.timeLimit;
    while (process.state() != QProcess::NotRunning) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            stopGroup(group);
            process.waitForFinished(-1);
            break;
        }
        process.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 1000)));
        output += process.readAll();
    }
    output += process.readAll();
    {
        std::lock_guard lock(running.mutex);
        running.groups.erase(group);
    }

    if (isBlank(output) || !isUTF8(output)) {
        return machine.fallbackReport("the overview program returned no text.");
    }
    return output.toStdString();
}

void stopAllAtQuit() {
    RunningPrograms& running = runningPrograms();
    std::lock_guard lock(running.mutex);
    running.stopped = true;
    for (const qint64 group : running.groups) {
        stopGroup(group);
    }
}

void allowRunsAgain() {
    RunningPrograms& running = runningPrograms();
    std::lock_guard lock(running.mutex);
    running.stopped = false;
}

} // namespace parvel::ParvelMachineOverview
