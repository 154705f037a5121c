#include "diagnostics/ParvelBetaLog.h"

#include "diagnostics/ParvelBetaLogStore.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelUserDefaults.h"
#include "support/SandboxTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace parvel {
namespace {

using testing::freshSandboxPath;
using testing::readFile;
using testing::runMainThreadReplies;
using testing::writeFile;

class RecordingWindow : public ParvelDebugWindowSink {
public:
    void append(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

ParvelBundleInformation information(std::map<std::string, ParvelBundleValue, std::less<>> values) {
    return ParvelBundleInformation(std::move(values));
}

ParvelBundleInformation betaInformation() {
    return information({{"CFBundleIdentifier", std::string("org.halvern.parvel.beta")},
                        {"CFBundleDisplayName", std::string("Parvel Beta")},
                        {"CFBundleShortVersionString", std::string("2.3")},
                        {"CFBundleVersion", std::string("45")}});
}

// The line without its "[timestamp] " opening; the timestamp goes to `stamp`.
std::string afterTimestamp(const std::string& line, std::string* stamp = nullptr) {
    const auto close = line.find("] ");
    if (line.empty() || line.front() != '[' || close == std::string::npos) {
        return "<not a log line: " + line + ">";
    }
    if (stamp) {
        *stamp = line.substr(1, close - 1);
    }
    return line.substr(close + 2);
}

// The "Created: " timestamp of a log file's header.
std::string createdStamp(const std::string& logText) {
    const std::string field = "\nCreated: ";
    const auto start = logText.find(field);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = logText.find('\n', start + field.size());
    return logText.substr(start + field.size(), end - start - field.size());
}

class ParvelBetaLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = freshSandboxPath(QStringLiteral("Beta Logs"));
        log.useBetaLogFolderForTesting(folder.toStdString());
        logFile = log.betaLogStore().logPath;
        ParvelBundleInformation::setMainForTesting(betaInformation());
        setFileLogging(false);
        log.setDebugWindowSink(&window);
    }

    void TearDown() override {
        settle();
        log.setDebugWindowSink(nullptr);
        ParvelBundleInformation::setMainForTesting(std::nullopt);
        ParvelUserDefaults::standard().removeKey(log.fileLoggingEnabledKey);
    }

    void setFileLogging(bool enabled) {
        ParvelUserDefaults::standard().setBool(log.fileLoggingEnabledKey, enabled);
    }

    // Waits for the file writes and runs their main-thread answers.
    void settle() {
        log.waitUntilBetaLogWritten();
        runMainThreadReplies();
    }

    ParvelBetaLog& log = ParvelBetaLog::shared();
    RecordingWindow window;
    QString folder;
    QString logFile;
};

TEST_F(ParvelBetaLogTest, LineIsBracketedTimestampMessageBarLabelLineFeed) {
    const std::string before = ParvelBetaLog::timestamp();
    const std::string line =
        log.formattedLine("User Action: Clicked Stop button or menu item", "ParvelTransportCoordinator.stop");
    const std::string after = ParvelBetaLog::timestamp();

    std::string stamp;
    EXPECT_EQ(afterTimestamp(line, &stamp),
              "User Action: Clicked Stop button or menu item | ParvelTransportCoordinator.stop\n");
    EXPECT_TRUE(stamp == before || stamp == after) << stamp << " not between " << before << " and " << after;
    EXPECT_FALSE(stamp.empty());

    EXPECT_EQ(afterTimestamp(log.formattedLine("message", "")), "message | \n");
    EXPECT_EQ(afterTimestamp(log.formattedLine("", "")), " | \n");
}

TEST_F(ParvelBetaLogTest, TheFourCallsWriteTheirMessagesWithTheLabel) {
    struct Case {
        const char* name;
        std::function<void(ParvelBetaLog&)> call;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"userAction takes the message first",
         [](ParvelBetaLog& l) {
             l.userAction("Clicked Stop button or menu item", "ParvelTransportCoordinator.stop");
         },
         "User Action: Clicked Stop button or menu item | ParvelTransportCoordinator.stop\n"},
        {"function takes the label first",
         [](ParvelBetaLog& l) { l.function("MainViewController.load(url:)", "Loading song.mid"); },
         "Loading song.mid | MainViewController.load(url:)\n"},
        {"function with an empty detail",
         [](ParvelBetaLog& l) { l.function("MainViewController.viewDidLoad"); },
         "Function Entered | MainViewController.viewDidLoad\n"},
        {"function with a detail of blanks", [](ParvelBetaLog& l) { l.function("A.b", "  "); }, "   | A.b\n"},
        {"procedure takes the label first",
         [](ParvelBetaLog& l) { l.procedure("MIDIPlayerController.play", "Playing from 00:00:01.50"); },
         "Playing from 00:00:01.50 | MIDIPlayerController.play\n"},
        {"procedure with an empty detail",
         [](ParvelBetaLog& l) { l.procedure("MIDIPlayerController.stopTimer", ""); },
         "Procedure Ran | MIDIPlayerController.stopTimer\n"},
        {"error takes the description first",
         [](ParvelBetaLog& l) { l.error("The file could not be read.", "MainViewController.load(url:)"); },
         "Error: The file could not be read. | MainViewController.load(url:)\n"},
        {"error with an empty description", [](ParvelBetaLog& l) { l.error("", "A.b"); }, "Error:  | A.b\n"},
        {"userAction with an empty label", [](ParvelBetaLog& l) { l.userAction("Quit", ""); },
         "User Action: Quit | \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.texts.clear();
        c.call(log);
        ASSERT_EQ(window.texts.size(), 1u);
        EXPECT_EQ(afterTimestamp(window.texts[0]), c.line);
    }
}

TEST_F(ParvelBetaLogTest, DiagnosticsOffSilencesEveryCall) {
    setFileLogging(true);
    ParvelBundleInformation::setMainForTesting(
        information({{"CFBundleIdentifier", std::string("org.halvern.parvel")}}));
    ASSERT_FALSE(ParvelBetaLog::diagnosticsEnabled());

    log.userAction("a", "A.a");
    log.function("A.b");
    log.procedure("A.c", "detail");
    log.error("failure", "A.d");
    settle();
    EXPECT_TRUE(window.texts.empty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(ParvelBetaLogDecision, DiagnosticsEnabledFromTheBundleInformation) {
    struct Case {
        const char* name;
        std::map<std::string, ParvelBundleValue, std::less<>> values;
        bool enabled;
    };
    const std::string plain = "org.halvern.parvel";
    const std::string beta = "org.halvern.parvel.beta";
    const std::vector<Case> cases = {
        {"nothing at all", {}, false},
        {"plain identifier, key absent", {{"CFBundleIdentifier", plain}}, false},
        {"beta identifier", {{"CFBundleIdentifier", beta}}, true},
        {"beta identifier beats the text no",
         {{"CFBundleIdentifier", beta}, {"ParvelDiagnosticsEnabled", std::string("no")}},
         true},
        {"beta identifier beats a boolean false",
         {{"CFBundleIdentifier", beta}, {"ParvelDiagnosticsEnabled", false}},
         true},
        {"identifier suffix is case-sensitive",
         {{"CFBundleIdentifier", std::string("org.halvern.parvel.Beta")}},
         false},
        {"beta must end the identifier",
         {{"CFBundleIdentifier", std::string("org.halvern.parvel.beta.1")}},
         false},
        {"non-text identifier ending in beta is no identifier",
         {{"CFBundleIdentifier", 1.0}, {"ParvelDiagnosticsEnabled", std::string("no")}},
         false},
        {"text YES", {{"CFBundleIdentifier", plain}, {"ParvelDiagnosticsEnabled", std::string("YES")}}, true},
        {"text yes", {{"ParvelDiagnosticsEnabled", std::string("yes")}}, true},
        {"text True", {{"ParvelDiagnosticsEnabled", std::string("True")}}, true},
        {"text tRUE", {{"ParvelDiagnosticsEnabled", std::string("tRUE")}}, true},
        {"text 1", {{"ParvelDiagnosticsEnabled", std::string("1")}}, true},
        {"text on", {{"ParvelDiagnosticsEnabled", std::string("on")}}, false},
        {"text 2", {{"ParvelDiagnosticsEnabled", std::string("2")}}, false},
        {"text with blanks", {{"ParvelDiagnosticsEnabled", std::string(" yes")}}, false},
        {"empty text", {{"ParvelDiagnosticsEnabled", std::string()}}, false},
        {"boolean true", {{"ParvelDiagnosticsEnabled", true}}, true},
        {"boolean false", {{"ParvelDiagnosticsEnabled", false}}, false},
        {"number 1 is neither text nor boolean", {{"ParvelDiagnosticsEnabled", 1.0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParvelBetaLog::diagnosticsEnabled(ParvelBundleInformation(c.values)), c.enabled);
    }
}

TEST(ParvelBetaLogDecision, IsReadAnewFromTheMainBundleInformation) {
    ParvelBundleInformation::setMainForTesting(
        information({{"ParvelDiagnosticsEnabled", std::string("yes")}}));
    EXPECT_TRUE(ParvelBetaLog::diagnosticsEnabled());
    ParvelBundleInformation::setMainForTesting(
        information({{"ParvelDiagnosticsEnabled", std::string("no")}}));
    EXPECT_FALSE(ParvelBetaLog::diagnosticsEnabled());
    ParvelBundleInformation::setMainForTesting(std::nullopt);
    EXPECT_EQ(ParvelBetaLog::diagnosticsEnabled(),
              ParvelBetaLog::diagnosticsEnabled(ParvelBundleInformation::main()));
}

TEST_F(ParvelBetaLogTest, WithFileLoggingOffALineGoesToTheWindowOnly) {
    log.userAction("Clicked Play", "ParvelTransportCoordinator.playPause");
    settle();
    ASSERT_EQ(window.texts.size(), 1u);
    EXPECT_EQ(afterTimestamp(window.texts[0]),
              "User Action: Clicked Play | ParvelTransportCoordinator.playPause\n");
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Without a window and without a file the call has no visible effect.
    log.setDebugWindowSink(nullptr);
    log.userAction("Clicked Play", "ParvelTransportCoordinator.playPause");
    settle();
    EXPECT_EQ(window.texts.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(ParvelBetaLogTest, WithFileLoggingOnTheFileGetsTheHeaderThenEveryLineInCallOrder) {
    setFileLogging(true);
    log.setDebugWindowSink(nullptr);
    std::vector<std::string> messages;
    for (int i = 0; i < 300; ++i) {
        messages.push_back("step " + std::to_string(i));
        log.procedure("Order.test", messages.back());
    }
    settle();

    const std::string text = readFile(logFile);
    const std::string header = ParvelBetaLog::initialLogText(betaInformation(), createdStamp(text));
    ASSERT_EQ(text.substr(0, header.size()), header);
    std::string body = text.substr(header.size());
    for (const std::string& message : messages) {
        const auto end = body.find('\n');
        ASSERT_NE(end, std::string::npos) << "missing " << message;
        ASSERT_EQ(afterTimestamp(body.substr(0, end + 1)), message + " | Order.test\n");
        body.erase(0, end + 1);
    }
    EXPECT_EQ(body, "");
}

TEST_F(ParvelBetaLogTest, WindowAndFileGetTheSameLine) {
    setFileLogging(true);
    log.function("Same.line", "both sinks");
    settle();
    ASSERT_EQ(window.texts.size(), 1u);
    const std::string text = readFile(logFile);
    ASSERT_GE(text.size(), window.texts[0].size());
    EXPECT_EQ(text.substr(text.size() - window.texts[0].size()), window.texts[0]);
}

TEST_F(ParvelBetaLogTest, DeletedLogFolderHealsAtTheNextLine) {
    setFileLogging(true);
    log.procedure("Heal.test", "before");
    settle();
    ASSERT_TRUE(QFileInfo::exists(logFile));
    ASSERT_TRUE(QDir(folder).removeRecursively());

    log.procedure("Heal.test", "after");
    settle();
    const std::string text = readFile(logFile);
    const std::string header = ParvelBetaLog::initialLogText(betaInformation(), createdStamp(text));
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_EQ(afterTimestamp(text.substr(header.size())), "after | Heal.test\n");
    // No failure was reported: the folder and header were made again before the line.
    for (const std::string& note : window.texts) {
        EXPECT_EQ(note.find("betaLOG write failed"), std::string::npos) << note;
    }
}

TEST_F(ParvelBetaLogTest, FailedWriteBecomesAWindowNoteAndTheNextLineTriesAgain) {
    setFileLogging(true);
    writeFile(folder, "a file where the folder belongs");

    log.userAction("Clicked Stop button or menu item", "ParvelTransportCoordinator.stop");
    ASSERT_EQ(window.texts.size(), 1u);
    settle();
    ASSERT_EQ(window.texts.size(), 2u);
    const std::string note = afterTimestamp(window.texts[1]);
    EXPECT_EQ(note.rfind("betaLOG write failed: The folder ", 0), 0u) << note;
    EXPECT_NE(note.find(folder.toStdString()), std::string::npos) << note;
    EXPECT_EQ(note.back(), '\n');
    EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1);

    // The failed line is lost; once the way is clear the next line makes a fresh file.
    ASSERT_TRUE(QFile::remove(folder));
    log.userAction("Clicked Play", "ParvelTransportCoordinator.playPause");
    settle();
    const std::string text = readFile(logFile);
    EXPECT_EQ(text.find("Clicked Stop"), std::string::npos);
    EXPECT_NE(text.find("] User Action: Clicked Play | ParvelTransportCoordinator.playPause\n"),
              std::string::npos);
    EXPECT_EQ(window.texts.size(), 3u);

    // Without a window the note is dropped.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "blocked again");
    log.setDebugWindowSink(nullptr);
    log.procedure("Quiet.failure", "lost");
    settle();
    EXPECT_EQ(window.texts.size(), 3u);
}

TEST_F(ParvelBetaLogTest, DebugNotesGoToTheWindowOnly) {
    setFileLogging(true);
    log.debug("betaLOG file logging disabled. Debugging Window logging remains available.");
    settle();
    ASSERT_EQ(window.texts.size(), 1u);
    std::string stamp;
    EXPECT_EQ(afterTimestamp(window.texts[0], &stamp),
              "betaLOG file logging disabled. Debugging Window logging remains available.\n");
    EXPECT_FALSE(stamp.empty());
    EXPECT_FALSE(QFileInfo::exists(folder));

    log.setDebugWindowSink(nullptr);
    log.debug("nobody sees this");
    EXPECT_EQ(window.texts.size(), 1u);
}

TEST(ParvelBetaLogTexts, ApplicationInfoReportAndHeaderReadExactly) {
    const std::string stamp = "Jan 5, 2025 3:04:37 PM";
    EXPECT_EQ(ParvelBetaLog::applicationInfoReport(betaInformation(), stamp),
              "Parvel App Info:\n"
              "App Name: Parvel Beta\n"
              "Version: 2.3\n"
              "Build: 45\n"
              "Bundle Identifier: org.halvern.parvel.beta\n"
              "Diagnostics Enabled: YES\n"
              "Collected: Jan 5, 2025 3:04:37 PM");
    EXPECT_EQ(ParvelBetaLog::initialLogText(betaInformation(), stamp),
              "Parvel betaLOG\n"
              "Created: Jan 5, 2025 3:04:37 PM\n"
              "Purpose: crash and freeze reports for Halvern Software beta testing.\n"
              "\n"
              "Parvel App Info:\n"
              "App Name: Parvel Beta\n"
              "Version: 2.3\n"
              "Build: 45\n"
              "Bundle Identifier: org.halvern.parvel.beta\n"
              "Diagnostics Enabled: YES\n"
              "Collected: Jan 5, 2025 3:04:37 PM\n");
}

// The maker's name comes from the bundle information; "Halvern Software" without one.
TEST(ParvelBetaLogTexts, HeaderNamesTheMakerOfTheBundleInformation) {
    struct Case {
        std::map<std::string, ParvelBundleValue, std::less<>> values;
        std::string maker;
    };
    const std::vector<Case> cases{
        {{}, "Halvern Software"},
        {{{"ParvelMakerName", std::string("Oriel & Sons")}}, "Oriel & Sons"},
        {{{"ParvelMakerName", 7.0}}, "Halvern Software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        EXPECT_EQ(ParvelBetaLog::makerName(information(c.values)), c.maker);
        const std::string header =
            ParvelBetaLog::initialLogText(information(c.values), "Jan 5, 2025 3:04:37 PM");
        EXPECT_NE(header.find("\nPurpose: crash and freeze reports for " + c.maker + " beta testing.\n\n"),
                  std::string::npos)
            << header;
    }
}

TEST(ParvelBetaLogTexts, ApplicationInfoFallsBackForMissingOrNonTextValues) {
    struct Case {
        const char* name;
        std::map<std::string, ParvelBundleValue, std::less<>> values;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"nothing known",
         {},
         "App Name: Parvel\nVersion: Unknown\nBuild: Unknown\nBundle Identifier: Unknown\nDiagnostics "
         "Enabled: NO"},
        {"bundle name when there is no display name",
         {{"CFBundleName", std::string("Parvel Player")}, {"ParvelDiagnosticsEnabled", true}},
         "App Name: Parvel Player\nVersion: Unknown\nBuild: Unknown\nBundle Identifier: Unknown\n"
         "Diagnostics Enabled: YES"},
        {"display name before bundle name",
         {{"CFBundleDisplayName", std::string("Shown")}, {"CFBundleName", std::string("Hidden")}},
         "App Name: Shown\nVersion: Unknown\nBuild: Unknown\nBundle Identifier: Unknown\nDiagnostics "
         "Enabled: NO"},
        {"values that are not text",
         {{"CFBundleDisplayName", true},
          {"CFBundleName", 3.0},
          {"CFBundleShortVersionString", 1.5},
          {"CFBundleVersion", false},
          {"CFBundleIdentifier", 7.0}},
         "App Name: Parvel\nVersion: Unknown\nBuild: Unknown\nBundle Identifier: Unknown\nDiagnostics "
         "Enabled: NO"},
        {"empty texts are still text",
         {{"CFBundleDisplayName", std::string()}, {"CFBundleVersion", std::string()}},
         "App Name: \nVersion: Unknown\nBuild: \nBundle Identifier: Unknown\nDiagnostics Enabled: NO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParvelBetaLog::applicationInfoReport(ParvelBundleInformation(c.values), "T"),
                  std::string("Parvel App Info:\n") + c.report + "\nCollected: T");
    }
}

TEST_F(ParvelBetaLogTest, HeaderAndReportUseTheMainInformationAndTheCurrentTimestamp) {
    // Read the clock on both sides and retry should a second boundary fall between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string before = ParvelBetaLog::timestamp();
        const std::string header = log.initialLogText();
        const std::string report = log.applicationInfoReport();
        if (ParvelBetaLog::timestamp() != before) {
            continue;
        }
        EXPECT_EQ(header, ParvelBetaLog::initialLogText(betaInformation(), before));
        EXPECT_EQ(report, ParvelBetaLog::applicationInfoReport(betaInformation(), before));
        return;
    }
    FAIL() << "the clock never held still";
}

TEST_F(ParvelBetaLogTest, ConstantsKeepTheirValues) {
    EXPECT_EQ(log.emailSubject, "Parvel Bug Report!");
    EXPECT_EQ(log.consentAskedKey, "ParvelBetaLogConsentAsked");
    EXPECT_EQ(log.fileLoggingEnabledKey, "ParvelBetaLogFileEnabled");
    EXPECT_EQ(log.sessionMarkerName, "Parvel-session-active.marker");
    EXPECT_EQ(log.betaLogStore().sessionMarkerPath, folder + QStringLiteral("/Parvel-session-active.marker"));
}

TEST_F(ParvelBetaLogTest, LinesFromOtherThreadsArriveOnTheMainThreadInOrder) {
    constexpr int threads = 4;
    constexpr int linesPerThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                ParvelBetaLog::postFromAnyThread([t, i](ParvelBetaLog& l) {
                    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                    l.procedure("Worker.run", std::to_string(t) + ":" + std::to_string(i));
                });
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(window.texts.empty()) << "nothing runs before the main thread takes its events";
    runMainThreadReplies();

    ASSERT_EQ(window.texts.size(), static_cast<std::size_t>(threads * linesPerThread));
    std::vector<int> next(threads, 0);
    for (const std::string& line : window.texts) {
        const std::string body = afterTimestamp(line);
        const int t = body[0] - '0';
        ASSERT_EQ(body, std::to_string(t) + ":" + std::to_string(next[t]) + " | Worker.run\n");
        ++next[t];
    }

    // The gate is read on the main thread, when the call runs.
    window.texts.clear();
    ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& l) { l.procedure("Worker.run", "late"); });
    ParvelBundleInformation::setMainForTesting(information({}));
    runMainThreadReplies();
    EXPECT_TRUE(window.texts.empty());
}

} // namespace
} // namespace parvel
