#include "diagnostics/ParvelBugReporter.h"

#include "DiagnosticsUiFixture.h"
#include "diagnostics/ParvelBugReportText.h"

namespace parvel {
namespace {

namespace text = ParvelBugReportText;
using testing::readFile;
using Started = testing::RecordingDesktopHandOffs::Started;

// A body of exactly n characters made of `unit` (one character each).
std::string body(std::ptrdiff_t n, std::string_view unit = "b") {
    std::string out;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

QStringList xdgEmailArguments(const std::string& messageBody, std::optional<QString> attachment = {}) {
    QStringList arguments{"--utf8", "--subject", "Parvel Bug Report!", "--body",
                          QString::fromStdString(messageBody)};
    if (attachment) {
        arguments << "--attach" << *attachment;
    }
    arguments << "parvel-support@halvern.example";
    return arguments;
}

class ParvelBugReporterTest : public testing::DiagnosticsUiTest {};

TEST_F(ParvelBugReporterTest, ReportUpTo6000CharactersIsTheWholeBodyOfOneMessage) {
    for (const char* unit : {"b", "\U0001F3B9\U0001F3FD", "e\u0301"}) {
        SCOPED_TRACE(unit);
        desktop.started.clear();
        const std::string full = body(6000, unit);
        ParvelBugReporter::emailBugReport(full);
        settle();
        ASSERT_EQ(desktop.started.size(), 1u);
        EXPECT_EQ(desktop.started[0].program, QStringLiteral("/usr/bin/xdg-email"));
        EXPECT_EQ(desktop.started[0].arguments, xdgEmailArguments(full));
        EXPECT_EQ(clipboardText(), "clipboard before");
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}

TEST_F(ParvelBugReporterTest, Report6001CharactersGoesToTheClipboardAndAnAttachment) {
    for (const char* unit : {"b", "\U0001F468\u200D\U0001F469"}) {
        SCOPED_TRACE(unit);
        desktop.started.clear();
        const std::string full = body(5990, unit) + "0123456789" + "!";
        ASSERT_EQ(text::characterCount(full), 6001);
        ParvelBugReporter::emailBugReport(full);
        settle();

        EXPECT_EQ(clipboardText(), full);
        ASSERT_EQ(desktop.started.size(), 1u);
        const QStringList& arguments = desktop.started[0].arguments;
        ASSERT_EQ(arguments.size(), 8);
        const QString attachment = arguments[6];
        EXPECT_TRUE(attachment.startsWith(folder + QStringLiteral("/Parvel-beta-report-")))
            << attachment.toStdString();
        EXPECT_TRUE(attachment.endsWith(QStringLiteral(".txt")));
        EXPECT_EQ(readFile(attachment), full);
        const std::string shortBody = text::attachmentHeader("Parvel") +
                                      std::string(text::reportTruncationNote) +
                                      text::lastCharacters(full, 3351);
        EXPECT_EQ(arguments, xdgEmailArguments(shortBody, attachment));
    }
}

TEST_F(ParvelBugReporterTest, WithoutXdgEmailTheSameBodyGoesInAMailtoLinkWithoutAttachment) {
    desktop.programs.clear();
    const std::string tricky =
        "Quotes \"double\" 'single', $(touch /tmp/owned) `id` $HOME & more=yes + #frag\n"
        "Zeile zwei: Ümlaut, 日本語, \U0001F3B9\r\n";
    ParvelBugReporter::emailBugReport(tricky);
    settle();
    EXPECT_TRUE(desktop.started.empty());
    EXPECT_EQ(mailtoBody(), tricky);

    desktop.openedURLs.clear();
    const std::string full = body(7000);
    ParvelBugReporter::emailBugReport(full);
    settle();
    EXPECT_EQ(mailtoBody(),
              text::attachmentHeader("Parvel") + std::string(text::reportTruncationNote) + body(3351));
    EXPECT_EQ(clipboardText(), full);
}

TEST_F(ParvelBugReporterTest, FailedAttachmentIsAWindowNoteAndTheMessageGoesWithoutIt) {
    testing::writeFile(folder, "a file where the folder should be");
    testing::RecordingWindow window;
    log.setDebugWindowSink(&window);
    ParvelBugReporter::emailBugReport(body(6001));
    settle();
    log.setDebugWindowSink(ParvelDebugWindowController::existing());

    ASSERT_EQ(window.texts.size(), 1u);
    EXPECT_NE(window.texts[0].find("] betaLOG email attachment write failed: The folder "), std::string::npos)
        << window.texts[0];
    ASSERT_EQ(desktop.started.size(), 1u);
    EXPECT_EQ(desktop.started[0].arguments,
              xdgEmailArguments(text::attachmentHeader("Parvel") + std::string(text::reportTruncationNote) +
                                body(3351)));
    EXPECT_EQ(clipboardText(), body(6001));
}

TEST_F(ParvelBugReporterTest, CompleteReportIsTheLogFileWithAppAndMachineInformation) {
    setFileLogging(true);
    log.procedure("Test.run", "A line in the file");
    settle();
    const std::string logText = readFile(log.betaLogStore().logPath);
    ASSERT_NE(logText.find("A line in the file | Test.run\n"), std::string::npos);

    ParvelBugReporter::emailCompleteBugReport();
    settle();
    ASSERT_EQ(desktop.started.size(), 1u);
    const std::string sent = desktop.started[0].arguments[4].toStdString();
    ASSERT_TRUE(sent.starts_with(text::notesHeader() +
                                 "Parvel App Info:\nApp Name: Parvel\nVersion: 2.0\nBuild: 17\n"))
        << sent;
    const auto machine = sent.find("\n\nMachine Info:\nCollected: ");
    ASSERT_NE(machine, std::string::npos);
    EXPECT_TRUE(sent.ends_with(std::string("\n\n") + overview + "\n\n" + logText)) << sent;
}

TEST_F(ParvelBugReporterTest, WithoutTheOverviewProgramTheReportSaysWhy) {
    defaults().setString(ParvelMachineOverview::programKey, "/nonexistent/overview");
    ParvelBugReporter::emailCompleteBugReport();
    settle();
    ASSERT_EQ(desktop.started.size(), 1u);
    const std::string sent = desktop.started[0].arguments[4].toStdString();
    EXPECT_NE(sent.find("\n\nMachine overview unavailable: /nonexistent/overview: "), std::string::npos)
        << sent;
    EXPECT_NE(sent.find("\nProcessor Count: "), std::string::npos);
}

TEST_F(ParvelBugReporterTest, DebugWindowTextGoesWholeToTheClipboardAndShortenedIntoTheLink) {
    testing::RecordingWindow window;
    log.setDebugWindowSink(&window);
    struct Case {
        const char* name;
        std::string windowText;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"a few lines", "[t] one | A.a\n[t] two | A.b\n", "[t] one | A.a\n[t] two | A.b\n"},
        {"blank text", " \n\n  \n", "No debug entries recorded yet."},
        {"long text", body(5000, "\u00e9"), body(5000, "\u00e9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.openedURLs.clear();
        window.texts.clear();
        ParvelBugReporter::emailDebugWindowText(c.windowText);
        ASSERT_EQ(window.texts.size(), 1u) << "the click is logged after the text was taken";
        EXPECT_NE(window.texts[0].find(
                      "] User Clicked Email Debugging Window Text | ParvelBetaLog.emailDebugWindowText\n"),
                  std::string::npos);
        settle();

        const std::string full = clipboardText();
        EXPECT_TRUE(full.starts_with(text::notesHeader() + "Parvel App Info:\n")) << full;
        EXPECT_TRUE(full.ends_with(std::string(overview) + "\n\n" + c.report)) << full;
        const std::string link = mailtoBody();
        if (text::characterCount(full) <= 3500) {
            EXPECT_EQ(link, full);
        } else {
            EXPECT_NE(link.find(std::string(text::consoleLabel) + std::string(text::consoleTruncationNote)),
                      std::string::npos);
            EXPECT_TRUE(
                link.ends_with(text::lastCharacters(c.report, 10) + std::string(text::clipboardNotice)));
            EXPECT_NE(link.find("\nOS: "), std::string::npos) << "the short machine information";
            EXPECT_EQ(link.find(overview), std::string::npos);
            // The limit holds the prefix, the kept text and the notice; the note comes on top.
            EXPECT_EQ(text::characterCount(link), 3500 + text::characterCount(text::consoleTruncationNote));
        }
    }
    log.setDebugWindowSink(ParvelDebugWindowController::existing());
}

TEST_F(ParvelBugReporterTest, RevealShowsTheLogFileOrBeeps) {
    ParvelBugReporter::revealBetaLogFile();
    settle();
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"beep"})) << "file logging refused";

    setFileLogging(true);
    log.procedure("Test.run", "A line");
    desktop.calls.clear();
    ParvelBugReporter::revealBetaLogFile();
    settle();
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"showItems"}));
    ASSERT_EQ(desktop.shownItems.size(), 1u);
    EXPECT_EQ(desktop.shownItems[0], QList<QUrl>{QUrl::fromLocalFile(log.betaLogStore().logPath)});
    EXPECT_NE(readFile(log.betaLogStore().logPath)
                  .find("User Clicked Reveal Beta Log File | ParvelBetaLog.revealBetaLogFile\n"),
              std::string::npos);
}

TEST_F(ParvelBugReporterTest, DiagnosticsOffSendsAndRevealsNothing) {
    ParvelBundleInformation::setMainForTesting(ParvelBundleInformation());
    ParvelBugReporter::emailDebugWindowText("text");
    ParvelBugReporter::revealBetaLogFile();
    settle();
    EXPECT_TRUE(desktop.calls.empty());
    EXPECT_EQ(clipboardText(), "clipboard before");
}

} // namespace
} // namespace parvel
