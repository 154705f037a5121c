#include "diagnostics/ParvelAlertPresenter.h"
#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelBetaLogStore.h"

#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelMachineOverview.h"
#include "platform/ParvelUserDefaults.h"
#include "support/SandboxTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using testing::freshSandboxPath;
using ::testing::IsEmpty;
using testing::readFile;
using testing::runMainThreadReplies;
using testing::writeFile;

// Answers every alert with a fixed button and keeps the messages.
class ScriptedPresenter : public ParvelAlertPresenter {
public:
    std::size_t runModal(const ParvelAlert& alert) override {
        shown.push_back(alert.message + " [" + alert.buttons.at(0) + "|" + alert.buttons.at(1) + "]");
        informativeTexts.push_back(alert.informativeText);
        return answer;
    }
    std::size_t answer = 0;
    std::vector<std::string> shown;
    std::vector<std::string> informativeTexts;
};

class Window : public ParvelDebugWindowSink {
public:
    void append(const std::string& text) override { lines.push_back(text.substr(text.find("] ") + 2)); }
    std::vector<std::string> lines;
};

// The log file's lines without their timestamps; the header is left out.
std::vector<std::string> logLines(const QString& path) {
    std::vector<std::string> lines;
    const std::string text = readFile(path);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        if (line.starts_with('[')) {
            lines.push_back(line.substr(line.find("] ") + 2));
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class ParvelBetaLogSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("XCTestConfigurationFilePath");
        log.useBetaLogFolderForTesting(freshSandboxPath(QStringLiteral("Beta Logs")).toStdString());
        ParvelBundleInformation information;
        information.setValue("CFBundleIdentifier", std::string("org.halvern.parvel.beta"));
        ParvelBundleInformation::setMainForTesting(information);
        defaults.removeKey(log.consentAskedKey);
        defaults.removeKey(log.fileLoggingEnabledKey);
        log.setAlertPresenter(&presenter);
        log.setDebugWindowSink(&window);
        QObject::connect(&log, &ParvelBetaLog::emailReportChosen, &receiver, [this] { ++bugReports; });
    }

    void TearDown() override {
        settle();
        log.setAlertPresenter(nullptr);
        log.setDebugWindowSink(nullptr);
        QObject::disconnect(&log, &ParvelBetaLog::emailReportChosen, &receiver, nullptr);
        ParvelBundleInformation::setMainForTesting(std::nullopt);
        defaults.removeKey(log.consentAskedKey);
        defaults.removeKey(log.fileLoggingEnabledKey);
        qputenv("XCTestConfigurationFilePath", "");
    }

    void settle() {
        log.waitUntilBetaLogWritten();
        runMainThreadReplies();
        log.waitUntilBetaLogWritten();
        runMainThreadReplies();
    }

    void consentGiven(bool allowed) {
        defaults.setBool(log.consentAskedKey, true);
        defaults.setBool(log.fileLoggingEnabledKey, allowed);
    }

    QString folder() { return log.betaLogStore().folderPath; }
    QString logFile() { return log.betaLogStore().logPath; }
    QString marker() { return log.betaLogStore().sessionMarkerPath; }

    ParvelBetaLog& log = ParvelBetaLog::shared();
    ParvelUserDefaults& defaults = ParvelUserDefaults::standard();
    ScriptedPresenter presenter;
    Window window;
    int bugReports = 0;
    QObject receiver;
};

const std::string consentQuestion = "Allow Parvel to create a beta log file? [Allow|Not Now]";
const std::string crashPrompt = "Parvel may not have closed normally last time. [Email Report|Not Now]";

TEST_F(ParvelBetaLogSessionTest, DiagnosticsOffOrATestHostMeanNoSessionAtAll) {
    struct Case {
        const char* name;
        bool diagnostics;
        std::optional<QByteArray> testHost;
    };
    const std::vector<Case> cases = {
        {"diagnostics off", false, std::nullopt},
        {"test host with a path", true, QByteArray("/tmp/run.xctestconfiguration")},
        {"test host with an empty value", true, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParvelBundleInformation information;
        information.setValue("ParvelDiagnosticsEnabled", c.diagnostics);
        ParvelBundleInformation::setMainForTesting(information);
        if (c.testHost) {
            qputenv("XCTestConfigurationFilePath", *c.testHost);
        } else {
            qunsetenv("XCTestConfigurationFilePath");
        }
        log.startSession();
        settle();
        EXPECT_THAT(presenter.shown, IsEmpty());
        EXPECT_THAT(window.lines, IsEmpty());
        EXPECT_FALSE(defaults.hasKey(log.consentAskedKey));
        EXPECT_FALSE(QFileInfo::exists(folder()));
        qunsetenv("XCTestConfigurationFilePath");
    }
}

TEST_F(ParvelBetaLogSessionTest, AllowingStartsTheLogFileWithTheMarkerAndQuittingRemovesIt) {
    presenter.answer = 0;
    log.startSession();
    EXPECT_THAT(presenter.shown, ElementsAre(consentQuestion));
    EXPECT_TRUE(defaults.boolForKey(log.consentAskedKey));
    EXPECT_TRUE(defaults.boolForKey(log.fileLoggingEnabledKey));
    settle();

    const std::string text = readFile(logFile());
    EXPECT_TRUE(text.starts_with("Parvel betaLOG\nCreated: ")) << text;
    EXPECT_NE(
        text.find(
            "\nPurpose: crash and freeze reports for Halvern Software beta testing.\n\nParvel App Info:\n"),
        std::string::npos);
    EXPECT_THAT(logLines(logFile()), ElementsAre("Application Session Started | ParvelBetaLog.startSession"));
    EXPECT_TRUE(readFile(marker()).starts_with("Session active since ")) << readFile(marker());
    EXPECT_TRUE(readFile(marker()).ends_with("\n"));
    // The start line goes to the file only.
    EXPECT_THAT(window.lines, IsEmpty());

    log.finishSession();
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_THAT(logLines(logFile()),
                ElementsAre("Application Session Started | ParvelBetaLog.startSession",
                            "Application Session Ended Normally | ParvelBetaLog.finishSession"));

    // The next start asks nothing, finds no marker, and appends to the same file.
    log.startSession();
    settle();
    EXPECT_THAT(presenter.shown, ElementsAre(consentQuestion));
    EXPECT_EQ(readFile(logFile()).find("Parvel betaLOG", 1), std::string::npos);
    EXPECT_EQ(logLines(logFile()).size(), 3u);
    EXPECT_EQ(bugReports, 0);
}

// A machine overview that hangs in the store does not hold up the quit behind it.
TEST_F(ParvelBetaLogSessionTest, QuittingDoesNotWaitForAMachineOverviewThatHangs) {
    consentGiven(true);
    log.startSession();
    settle();
    ASSERT_TRUE(QFileInfo::exists(marker()));

    const QString started = freshSandboxPath(QStringLiteral("overview-started"));
    writeFile(folder() + QStringLiteral("/../hang.sh"), "#!/bin/sh\ntouch \"$1\"\nexec sleep 300\n");
    QFile::setPermissions(folder() + QStringLiteral("/../hang.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ParvelOverviewCommand hanging;
    hanging.program = folder() + QStringLiteral("/../hang.sh");
    hanging.arguments = {started};
    std::optional<std::string> report;
    log.betaLogStore().machineInfoReport("now", hanging, [&report](std::string text) { report = text; });
    QElapsedTimer running;
    running.start();
    while (!QFileInfo::exists(started) && running.elapsed() < 5000) {
        QThread::msleep(10);
    }
    ASSERT_TRUE(QFileInfo::exists(started));

    QElapsedTimer quitting;
    quitting.start();
    log.finishSession();
    // Far below the overview's 30-second limit.
    EXPECT_LT(quitting.elapsed(), 5000);
    EXPECT_FALSE(QFileInfo::exists(marker()));
    EXPECT_EQ(logLines(logFile()).back(), "Application Session Ended Normally | ParvelBetaLog.finishSession");
    runMainThreadReplies();
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->starts_with("Machine Info:\nCollected: now\n\nMachine overview unavailable: "))
        << *report;
    ParvelMachineOverview::allowRunsAgain();
}

// The application quit while the question was open: nothing is stored, and the next start asks again.
TEST_F(ParvelBetaLogSessionTest, AConsentQuestionClosedWithoutAnAnswerIsAskedAgain) {
    presenter.answer = ParvelAlert::noAnswer;
    log.startSession();
    settle();
    EXPECT_FALSE(defaults.boolForKey(log.consentAskedKey));
    EXPECT_FALSE(defaults.boolForKey(log.fileLoggingEnabledKey));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    log.finishSession();

    presenter.answer = 0;
    log.startSession();
    settle();
    EXPECT_THAT(presenter.shown, ElementsAre(consentQuestion, consentQuestion));
    EXPECT_TRUE(defaults.boolForKey(log.fileLoggingEnabledKey));
    log.finishSession();
}

TEST_F(ParvelBetaLogSessionTest, NotNowKeepsEverythingOffTheDiskAndIsNotAskedAgain) {
    presenter.answer = 1;
    log.startSession();
    settle();
    EXPECT_THAT(presenter.shown, ElementsAre(consentQuestion));
    EXPECT_TRUE(defaults.boolForKey(log.consentAskedKey));
    EXPECT_FALSE(defaults.boolForKey(log.fileLoggingEnabledKey));
    EXPECT_THAT(window.lines,
                ElementsAre("betaLOG file logging disabled. Debugging Window logging remains available.\n"));
    EXPECT_FALSE(QFileInfo::exists(folder()));

    // A session that never ended is not noticed either.
    log.startSession();
    settle();
    EXPECT_THAT(presenter.shown, ElementsAre(consentQuestion));
    log.finishSession();
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(ParvelBetaLogSessionTest, AMarkerFoundAtStartIsReportedAndOffersABugReport) {
    struct Case {
        const char* name;
        std::size_t answer;
        int bugReports;
    };
    for (const Case& c : {Case{"Email Report", 0, 1}, Case{"Not Now", 1, 0}}) {
        SCOPED_TRACE(c.name);
        log.useBetaLogFolderForTesting(freshSandboxPath(QStringLiteral("Beta Logs")).toStdString());
        consentGiven(true);
        presenter.shown.clear();
        presenter.informativeTexts.clear();
        presenter.answer = c.answer;
        bugReports = 0;
        log.startSession();
        settle();
        EXPECT_THAT(presenter.shown, IsEmpty());
        // The process ends without finishSession.

        log.startSession();
        settle();
        EXPECT_THAT(presenter.shown, ElementsAre(crashPrompt));
        EXPECT_THAT(presenter.informativeTexts,
                    ElementsAre("Would you like to email the beta log to Halvern Software?"));
        EXPECT_EQ(bugReports, c.bugReports);
        EXPECT_THAT(
            logLines(logFile()),
            ElementsAre("Application Session Started | ParvelBetaLog.startSession",
                        "Application Session Started | ParvelBetaLog.startSession",
                        "Possible previous crash or forced quit detected | ParvelBetaLog.startSession"));
        EXPECT_TRUE(QFileInfo::exists(marker()));
        log.finishSession();
    }
}

TEST_F(ParvelBetaLogSessionTest, AFailedSetupIsAWindowNoteAndTheMarkerIsStillHonoured) {
    consentGiven(true);
    QDir().mkpath(folder());
    writeFile(marker(), "Session active since yesterday\n");
    // A folder where the log file belongs: the header cannot be written.
    QDir().mkpath(logFile());
    log.startSession();
    settle();
    // The detection line cannot reach the file either.
    ASSERT_EQ(window.lines.size(), 3u);
    EXPECT_TRUE(window.lines[0].starts_with("betaLOG file setup failed: ")) << window.lines[0];
    EXPECT_EQ(window.lines[1],
              "Possible previous crash or forced quit detected | ParvelBetaLog.startSession\n");
    EXPECT_TRUE(window.lines[2].starts_with("betaLOG write failed: ")) << window.lines[2];
    EXPECT_THAT(presenter.shown, ElementsAre(crashPrompt));
}

} // namespace
} // namespace parvel
