#include "platform/ParvelSystemProfiler.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parvel {
namespace {

const ParvelMachineInformation machine{"Test OS, kernel 1.0", "box", 4, 8ull << 30};
const std::string fallbackLines = "\nmacOS: Test OS, kernel 1.0\nComputer Name: box\nProcessor Count: 4\n"
                                  "Physical Memory: 8 GB";

class ParvelSystemProfilerTest : public ::testing::Test {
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

    QTemporaryDir folder;
};

TEST_F(ParvelSystemProfilerTest, ArgumentsAndSoundFontReachTheProgramUnchanged) {
    ParvelProfilerCommand command;
    command.program = script("args", "printf '[%s]\\n' \"$@\"; printf '{%s}' \"$PARVEL_SOUNDFONT_IN_USE\"\n");
    command.arguments = {"two words", "$(id)", "`id`", "--flag", "\"quoted\"", "Ümlaut"};
    command.soundFontInUse = QStringLiteral("/sf2/It's $(here).sf2");
    EXPECT_EQ(ParvelSystemProfiler::report(command, machine),
              "[two words]\n[$(id)]\n[`id`]\n[--flag]\n[\"quoted\"]\n[Ümlaut]\n{/sf2/It's $(here).sf2}");
}

TEST_F(ParvelSystemProfilerTest, OutputIsReadWhileTheProgramRunsAndKeptAsPrinted) {
    ParvelProfilerCommand big;
    // Far more than a pipe holds, on both output channels.
    big.program = script("big", "head -c 3000000 /dev/zero | tr '\\000' x; head -c 1000000 /dev/zero | tr "
                                "'\\000' y >&2\n");
    const std::string report = ParvelSystemProfiler::report(big, machine);
    EXPECT_EQ(report.size(), 4000000u);
    EXPECT_EQ(std::count(report.begin(), report.end(), 'y'), 1000000);

    ParvelProfilerCommand spaced;
    spaced.program = script("spaced", "printf '  Hardware:\\n\\n'\n");
    EXPECT_EQ(ParvelSystemProfiler::report(spaced, machine), "  Hardware:\n\n");
}

TEST_F(ParvelSystemProfilerTest, FallbackWhenTheProgramCannotRunOrSaysNothing) {
    struct Case {
        const char* name;
        QString program;
        std::chrono::milliseconds limit;
        std::string reason;
    };
    const QString missing = folder.filePath(QStringLiteral("missing"));
    const std::vector<Case> cases = {
        {"blank output", script("blank", "printf '  \\n\\t\\n'\n"), std::chrono::seconds(30),
         "system_profiler returned no text."},
        {"no output", script("silent", "exit 3\n"), std::chrono::seconds(30),
         "system_profiler returned no text."},
        {"not UTF-8", script("latin1", "printf 'caf\\351\\n'\n"), std::chrono::seconds(30),
         "system_profiler returned no text."},
        {"still running at the time limit", script("hang", "exec sleep 30\n"), std::chrono::milliseconds(200),
         "system_profiler returned no text."},
        {"missing program", missing, std::chrono::seconds(30), missing.toStdString() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParvelProfilerCommand command;
        command.program = c.program;
        command.timeLimit = c.limit;
        const std::string report = ParvelSystemProfiler::report(command, machine);
        const std::string expectedStart = "system_profiler unavailable: " + c.reason;
        EXPECT_EQ(report.substr(0, expectedStart.size()), expectedStart) << report;
        EXPECT_TRUE(report.ends_with(fallbackLines)) << report;
    }
}

TEST_F(ParvelSystemProfilerTest, TheBuiltInOverviewDescribesThisMachine) {
    ParvelProfilerCommand command;
    command.program = ParvelSystemProfiler::defaultProgram();
    command.soundFontInUse = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const std::string report = ParvelSystemProfiler::report(command, machine);
    for (const char* part : {"Hardware Overview:", "Processor: ", "Memory: ", "Software Overview:",
                             "System Version: ", "Kernel Version: ", "Audio:", "Sound Server: ",
                             "SoundFont in use: /usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << " missing from\n" << report;
    }
}

} // namespace
} // namespace parvel
