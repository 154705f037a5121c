#include "platform/ParvelMachineOverview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace parvel {
namespace {

const ParvelMachineInformation machine{"Test OS, kernel 1.0", "box", 4, 8ull << 30};
const std::string fallbackLines = "\nOS: Test OS, kernel 1.0\nComputer Name: box\nProcessor Count: 4\n"
                                  "Physical Memory: 8 GB";

class ParvelMachineOverviewTest : public ::testing::Test {
protected:
    // An executable shell script in the scratch folder.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // True once the process has ended (a zombie left for another parent to reap counts as ended).
    static bool hasEnded(const QByteArray& pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    }
    static bool endsSoon(const QByteArray& pid) {
        QElapsedTimer timer;
        timer.start();
        while (!hasEnded(pid) && timer.elapsed() < 5000) {
            QThread::msleep(10);
        }
        return hasEnded(pid);
    }
    // Waits for a file the script writes, and answers its contents.
    QByteArray waitForFile(const QString& name) {
        QFile file(folder.filePath(name));
        QElapsedTimer timer;
        timer.start();
        while (!file.exists() && timer.elapsed() < 5000) {
            QThread::msleep(10);
        }
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    QTemporaryDir folder;
};

TEST_F(ParvelMachineOverviewTest, ArgumentsAndSoundFontReachTheProgramUnchanged) {
    ParvelOverviewCommand command;
    command.program = script("args", "printf '[%s]\\n' \"$@\"; printf '{%s}' \"$PARVEL_SOUNDFONT_IN_USE\"\n");
    command.arguments = {"two words", "$(id)", "`id`", "--flag", "\"quoted\"", "Ümlaut"};
    command.soundFontInUse = QStringLiteral("/sf2/It's $(here).sf2");
    EXPECT_EQ(ParvelMachineOverview::report(command, machine),
              "[two words]\n[$(id)]\n[`id`]\n[--flag]\n[\"quoted\"]\n[Ümlaut]\n{/sf2/It's $(here).sf2}");
}

TEST_F(ParvelMachineOverviewTest, OutputIsReadWhileTheProgramRunsAndKeptAsPrinted) {
    ParvelOverviewCommand big;
    // Far more than a pipe holds, on both output channels.
    big.program = script("big", "head -c 3000000 /dev/zero | tr '\\000' x; head -c 1000000 /dev/zero | tr "
                                "'\\000' y >&2\n");
    const std::string report = ParvelMachineOverview::report(big, machine);
    EXPECT_EQ(report.size(), 4000000u);
    EXPECT_EQ(std::count(report.begin(), report.end(), 'y'), 1000000);

    ParvelOverviewCommand spaced;
    spaced.program = script("spaced", "printf '  Hardware:\\n\\n'\n");
    EXPECT_EQ(ParvelMachineOverview::report(spaced, machine), "  Hardware:\n\n");
}

TEST_F(ParvelMachineOverviewTest, FallbackWhenTheProgramCannotRunOrSaysNothing) {
    struct Case {
        const char* name;
        QString program;
        std::chrono::milliseconds limit;
        std::string reason;
    };
    const QString missing = folder.filePath(QStringLiteral("missing"));
    const std::vector<Case> cases = {
        {"blank output", script("blank", "printf '  \\n\\t\\n'\n"), std::chrono::seconds(30),
         "the overview program returned no text."},
        {"no output", script("silent", "exit 3\n"), std::chrono::seconds(30),
         "the overview program returned no text."},
        {"not UTF-8", script("latin1", "printf 'caf\\351\\n'\n"), std::chrono::seconds(30),
         "the overview program returned no text."},
        {"still running at the time limit", script("hang", "exec sleep 30\n"), std::chrono::milliseconds(200),
         "the overview program returned no text."},
        {"missing program", missing, std::chrono::seconds(30), missing.toStdString() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParvelOverviewCommand command;
        command.program = c.program;
        command.timeLimit = c.limit;
        const std::string report = ParvelMachineOverview::report(command, machine);
        const std::string expectedStart = "Machine overview unavailable: " + c.reason;
        EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart) << report;
        EXPECT_TRUE(report.ends_with(fallbackLines)) << report;
    }
}

// A quit does not wait for an overview that hangs: the program and what it started are stopped, and no
// program starts after it.
TEST_F(ParvelMachineOverviewTest, StoppingAtQuitEndsTheProgramsWholeGroupAndStartsNoOther) {
    ParvelOverviewCommand hanging;
    hanging.program =
        script("hanging", "cd \"$(dirname \"$0\")\"\nsleep 300 &\necho $$ > shell.tmp && mv shell.tmp shell\n"
                          "echo $! > child.tmp && mv child.tmp child\nwait\n");
    std::future<std::string> report =
        std::async(std::launch::async, [&] { return ParvelMachineOverview::report(hanging, machine); });
    const QByteArray shell = waitForFile(QStringLiteral("shell"));
    const QByteArray child = waitForFile(QStringLiteral("child"));
    ASSERT_FALSE(shell.isEmpty());
    ASSERT_FALSE(child.isEmpty());

    ParvelMachineOverview::stopAllAtQuit();
    ASSERT_EQ(report.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(report.get().starts_with("Machine overview unavailable: "));
    EXPECT_TRUE(endsSoon(shell));
    EXPECT_TRUE(endsSoon(child));

    ParvelOverviewCommand later;
    later.program = script("later", "touch \"$0.ran\"\nprintf 'Hardware:\\n'\n");
    EXPECT_EQ(ParvelMachineOverview::report(later, machine),
              "Machine overview unavailable: the application is quitting." + fallbackLines);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("later.ran"))));

    ParvelMachineOverview::allowRunsAgain();
    EXPECT_EQ(ParvelMachineOverview::report(later, machine), "Hardware:\n");
}

TEST_F(ParvelMachineOverviewTest, TheBuiltInOverviewDescribesThisMachine) {
    ParvelOverviewCommand command;
    command.program = ParvelMachineOverview::defaultProgram();
    command.soundFontInUse = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const std::string report = ParvelMachineOverview::report(command, machine);
    for (const char* part : {"Hardware Overview:", "Processor: ", "Memory: ", "Software Overview:",
                             "System Version: ", "Kernel Version: ", "Audio:", "Sound Server: ",
                             "SoundFont in use: /usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << " missing from\n" << report;
    }
}

} // namespace
} // namespace parvel
