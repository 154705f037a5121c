// The real program, started as the desktop starts it, observed through its beta log file and the alerts
// it would have shown.
#include "AppTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ParvelEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* folder : {"runtime", "config", "data", "home", "songs"}) {
            ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
        }
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* song : {"first.mid", "second.mid"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(PARVEL_TEST_DEMO_SONG),
                                    path("songs/") + QString::fromLatin1(song)));
        }
    }

    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString logPath() const { return path("data/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt"); }
    QString markerPath() const {
        return path("data/Halvern Software/Parvel/Beta Logs/Parvel-session-active.marker");
    }

    QProcess& start(const QStringList& arguments, const QString& workingDirectory = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XCTestConfigurationFilePath", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("HOME", path("home"));
        if (showAlerts) {
            environment.remove("PARVEL_TEST_ALERT_ANSWERS");
            environment.remove("PARVEL_TEST_ALERT_RECORD");
            environment.insert("PARVEL_TEST_ALERT_SHOWN", path("shown.txt"));
        } else {
            environment.insert("PARVEL_TEST_ALERT_ANSWERS", alertAnswers);
            environment.insert("PARVEL_TEST_ALERT_RECORD", path("alerts.txt"));
        }
        for (auto it = extraEnvironment.cbegin(); it != extraEnvironment.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setWorkingDirectory(workingDirectory.isEmpty() ? root.path() : workingDirectory);
        if (ownProcessGroup) {
            process->setChildProcessModifier([] { ::setpgid(0, 0); });
        }
        process->start(QStringLiteral(PARVEL_TEST_APP), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    static std::string read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // The messages of the log's lines (without timestamp and label), from its header on; without those
    // of the main window and the playback below it unless `withWindow`, as their lines follow the
    // background load and the bus in their own time.
    static std::vector<std::string> messagesOf(const std::string& log, bool withWindow) {
        std::vector<std::string> result;
        static const QRegularExpression line(QStringLiteral("^\\[[^\\]]+\\] (.*) \\| ([A-Za-z0-9(_:).]+)$"));
        static const QRegularExpression window(QStringLiteral(
            "^(MainViewController|ParvelTransportCoordinator|MIDIPlayerController|ParvelPlaybackState|"
            "ParvelMediaControlService|RetroTimelineView|ParvelSoundOutput|FluidSynth|Synthesizer)"));
        for (const QString& text : QString::fromStdString(log).split(u'\n')) {
            const auto match = line.match(text);
            if (match.hasMatch() && (withWindow || !window.match(match.captured(2)).hasMatch())) {
                result.push_back(match.captured(1).toStdString());
            }
        }
        return result;
    }
    std::vector<std::string> messages() const { return messagesOf(read(logPath()), false); }
    std::vector<std::string> allMessages() const { return messagesOf(read(logPath()), true); }

    // Waits until the log holds `count` lines with this message.
    bool waitForMessage(const std::string& message, int count = 1) const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            const auto all = allMessages();
            if (std::count(all.begin(), all.end(), message) >= count) {
                return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    static void expectExitsWithZero(QProcess& process) {
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    static void quit(QProcess& process) {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // The messages from the last start on.
    std::vector<std::string> lastRun() const {
        const auto all = messages();
        const auto start = std::find(all.rbegin(), all.rend(), "Application launch procedure started");
        return {start == all.rend() ? all.begin() : std::prev(start.base()), all.end()};
    }

    void expectNoTornLine() const {
        const std::string text = read(logPath());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_TRUE(text.starts_with("Parvel betaLOG\nCreated: "));
        const QStringList lines = QString::fromStdString(text).split(u'\n');
        const qsizetype firstLine = lines.indexOf(QRegularExpression(QStringLiteral("\\[.*")));
        ASSERT_GT(firstLine, 0);
        static const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\] .* \\| [A-Za-z0-9(_:).]+$"));
        for (qsizetype i = firstLine; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(whole.match(lines[i]).hasMatch())
                << "torn line " << i << ": " << lines[i].toStdString();
        }
    }

    // Puts programs of these names first on PATH that record their argument vectors, each argument
    // followed by a NUL, in "NAME.args" (one file per run, the last run's kept).
    void recordHandOffsTo(std::initializer_list<const char*> programs) {
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("bin")));
        for (const char* program : programs) {
            QFile script(path("bin/") + QString::fromLatin1(program));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(
                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        extraEnvironment.insert("PATH", path("bin") + u':' + qEnvironmentVariable("PATH"));
    }

    // The arguments the named double was last run with, once it has been run.
    QStringList handedOffTo(const char* program) const {
        const QString file = path("bin/") + QString::fromLatin1(program) + QStringLiteral(".args");
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(file) && timer.elapsed() < 15000) {
            QThread::msleep(20);
        }
        QStringList arguments = QString::fromStdString(read(file)).split(QChar(u'\0'));
        if (!arguments.isEmpty()) {
            arguments.removeLast(); // after the last NUL
        }
        return arguments;
    }

    // The log file's lines from the first one holding `from` up to, not including, the first one after it
    // holding `until`.
    std::string logLinesBetween(const std::string& from, const std::string& until) const {
        const std::string log = read(logPath());
        const std::size_t start = log.rfind('\n', log.find(from)) + 1;
        const std::size_t end = log.rfind('\n', log.find(until, start)) + 1;
        return log.substr(start, end - start);
    }

    // Waits until a file holds the text.
    bool waitForText(const QString& file, const std::string& text) const {
        QElapsedTimer timer;
        timer.start();
        while (read(file).find(text) == std::string::npos && timer.elapsed() < 15000) {
            QThread::msleep(20);
        }
        return read(file).find(text) != std::string::npos;
    }
    std::string settings() const { return read(path("config/Halvern Software/Parvel.conf")); }

    QTemporaryDir root;
    QString alertAnswers = QStringLiteral("Allow;Not Now");
    // Alerts open as real dialogs that stay until answered; each one appends its message to "shown.txt"
    // once it is on screen.
    bool showAlerts = false;
    // The next copy started leads a process group of its own. A copy the test stops (SIGSTOP) needs it:
    // should the test's own group lose its parent meanwhile (a shell that exits), the kernel would hang
    // up on every stopped member of that group.
    bool ownProcessGroup = false;
    QMap<QString, QString> extraEnvironment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(ParvelEndToEndTest, StartUpInOrderThenAFileHandedOverByASecondStartThenANormalQuit) {
    // The first start asks for the log file; its earlier lines had nowhere to go yet.
    QProcess& first = start({path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("Loading first.mid"));
    // The window reads, checks and shows the file.
    ASSERT_TRUE(waitForMessage("Loaded first.mid; tracks 5; duration 00:00:39.83"));
    EXPECT_EQ(read(path("alerts.txt")), "Allow Parvel to create a beta log file? -> Allow\n");
    EXPECT_THAT(messages(), ElementsAre("Application Session Started", "Opening queued MIDI URL(s)",
                                        "Evaluating 1 incoming URL(s)", "Loading first.mid"));
    quit(first);
    EXPECT_FALSE(QFile::exists(markerPath()));

    QProcess& running = start({QStringLiteral("file://") + path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("Loading first.mid", 2));
    EXPECT_THAT(lastRun(),
                ElementsAre("Application launch procedure started",
                            "Installing runtime app icon if available", "Building application menus",
                            "Application Session Started", "Opening queued MIDI URL(s)",
                            "Evaluating 1 incoming URL(s)", "Loading first.mid"));
    const auto all = messages();
    EXPECT_THAT(std::vector<std::string>(all.end() - 10, all.end() - 7),
                ElementsAre("User Action: Opened Parvel from the desktop with 1 URL(s)",
                            "Evaluating 1 incoming URL(s)", "Main window not ready; queued MIDI URLs"));
    EXPECT_TRUE(QFile::exists(markerPath()));

    // A relative path, made absolute by the second start before it hands it over; it ends at once.
    QProcess& second = start({QStringLiteral("second.mid")}, path("songs"));
    expectExitsWithZero(second);
    ASSERT_TRUE(waitForMessage("Loading second.mid"));
    ASSERT_TRUE(waitForMessage("Loaded second.mid; tracks 5; duration 00:00:39.83"));
    EXPECT_THAT(lastRun().back(), "Loading second.mid");
    const auto afterHandOver = messages();
    EXPECT_THAT(std::vector<std::string>(afterHandOver.end() - 3, afterHandOver.end()),
                ElementsAre("User Action: Opened Parvel with 1 file(s)", "Evaluating 1 incoming URL(s)",
                            "Loading second.mid"));

    // With no file it only brings the running one to the front.
    QProcess& third = start({});
    expectExitsWithZero(third);
    EXPECT_EQ(messages().size(), afterHandOver.size());

    quit(running);
    EXPECT_EQ(messages().back(), "Application Session Ended Normally");
    EXPECT_FALSE(QFile::exists(markerPath()));
    EXPECT_EQ(read(path("alerts.txt")), "Allow Parvel to create a beta log file? -> Allow\n");
    expectNoTornLine();
}

TEST_F(ParvelEndToEndTest, AKilledSessionIsReportedAtTheNextStartAndANormalQuitIsNot) {
    QProcess& killed = start({path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("Loading first.mid"));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    EXPECT_TRUE(QFile::exists(markerPath()));

    QProcess& after = start({path("songs/second.mid")});
    ASSERT_TRUE(waitForMessage("Possible previous crash or forced quit detected"));
    ASSERT_TRUE(waitForMessage("Loading second.mid"));
    EXPECT_EQ(read(path("alerts.txt")), "Allow Parvel to create a beta log file? -> Allow\n"
                                        "Parvel may not have closed normally last time. -> Not Now\n");
    quit(after);

    QProcess& clean = start({path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("Loading first.mid", 2));
    quit(clean);
    const auto run = lastRun();
    EXPECT_EQ(std::count(run.begin(), run.end(), "Possible previous crash or forced quit detected"), 0);
    EXPECT_EQ(std::count(run.begin(), run.end(), "Application Session Ended Normally"), 1);
    const auto all = messages();
    EXPECT_EQ(std::count(all.begin(), all.end(), "Possible previous crash or forced quit detected"), 1);
    EXPECT_EQ(read(path("alerts.txt")), "Allow Parvel to create a beta log file? -> Allow\n"
                                        "Parvel may not have closed normally last time. -> Not Now\n");
    expectNoTornLine();
}

// A running copy that hangs: the second start gives up, says so, and the file it brought never opens, not
// even once the running copy goes on.
TEST_F(ParvelEndToEndTest, AStartThatFindsTheRunningCopyHangingFailsAndItsFileNeverOpens) {
    ASSERT_TRUE(QFile::copy(path("songs/first.mid"), path("songs/third song.mid")));
    ownProcessGroup = true;
    QProcess& running = start({path("songs/first.mid")});
    ownProcessGroup = false;
    ASSERT_TRUE(waitForMessage("Loaded first.mid; tracks 5; duration 00:00:39.83"));
    ASSERT_EQ(::kill(static_cast<pid_t>(running.processId()), SIGSTOP), 0);

    QProcess& second = start({path("songs/second.mid")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    ASSERT_EQ(::kill(static_cast<pid_t>(running.processId()), SIGCONT), 0);

    // The next hand-off, as a URL naming localhost, is the first the running copy opens after the hang.
    QProcess& third =
        start({QStringLiteral("file://localhost") +
               QString::fromLatin1(QUrl::toPercentEncoding(path("songs/third song.mid"), "/"))});
    expectExitsWithZero(third);
    ASSERT_TRUE(waitForMessage("Loaded third song.mid; tracks 5; duration 00:00:39.83"));
    const auto all = allMessages();
    EXPECT_EQ(std::count(all.begin(), all.end(), "Loading second.mid"), 0);
    quit(running);
}

// Ctrl+B through the key-event path a keyboard takes (PARVEL_TEST_INPUT, see src/app/ParvelScriptedInput.h),
// then the window's "Email Window Text" button; the mailto: link reaches the desktop's opener, a double
// first on PATH.
TEST_F(ParvelEndToEndTest, CtrlBOpensTheDebuggingWindowWhoseTextTheEmailButtonHandsToTheMailProgram) {
    recordHandOffsTo({"xdg-open", "xdg-email"});
    extraEnvironment.insert("PARVEL_TEST_INPUT", "key:Ctrl+B;wait:1500;press:Email Window Text");
    QProcess& parvel = start({path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("User Clicked Email Debugging Window Text"));
    const QStringList opened = handedOffTo("xdg-open");
    ASSERT_EQ(opened.size(), 1);
    const QUrl link(opened.front(), QUrl::StrictMode);
    EXPECT_EQ(link.scheme(), "mailto");
    EXPECT_EQ(link.path(), "parvel-support@halvern.example");
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Parvel Bug Report!");
    const std::string body = query.queryItemValue("body", QUrl::FullyDecoded).toStdString();
    EXPECT_TRUE(body.starts_with("TYPE YOUR NOTES HERE:\n\nDo not enter any text below this line!\n\n"));
    EXPECT_NE(body.find("Parvel App Info:\nApp Name: Parvel\n"), std::string::npos);

    // The window's text: its own first line, then every line written since it opened, in order, up to the
    // click, which is logged after the text was taken (among them notes of the sound engine that the
    // window shows and the file does not keep).
    const std::size_t windowText = body.find("\n\nParvel Debugging Window opened.\n[");
    ASSERT_NE(windowText, std::string::npos) << body;
    const std::string logged = logLinesBetween("User Opened Debugging Window | ParvelBetaLog.showDebugWindow",
                                               "User Clicked Email Debugging Window Text");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(body.substr(windowText + std::string_view("\n\nParvel Debugging Window opened.\n").size(),
                          logged.find('\n') + 1),
              logged.substr(0, logged.find('\n') + 1));
    std::size_t at = windowText;
    for (const QString& line : QString::fromStdString(logged).split(u'\n', Qt::SkipEmptyParts)) {
        at = body.find(line.toStdString() + "\n", at);
        ASSERT_NE(at, std::string::npos) << "not in the window: " << line.toStdString() << "\n" << body;
    }
    EXPECT_EQ(body.find("User Clicked Email Debugging Window Text"), std::string::npos);
    EXPECT_FALSE(QFile::exists(path("bin/xdg-email.args")));
    quit(parvel);
}

// The user actions of the log, in order, without the prefix.
std::vector<std::string> userActions(const std::vector<std::string>& messages) {
    std::vector<std::string> actions;
    for (const std::string& message : messages) {
        if (message.starts_with("User Action: ")) {
            actions.push_back(message.substr(std::string_view("User Action: ").size()));
        } else if (message == "User Opened Debugging Window") {
            actions.push_back(message);
        }
    }
    return actions;
}

// With the debugging window or the about panel in front, the application's keys still answer: each window
// opens the other, and Ctrl+Q from the about panel ends the session normally.
TEST_F(ParvelEndToEndTest, TheApplicationsKeysAnswerInTheDebuggingWindowAndTheAboutPanel) {
    extraEnvironment.insert("PARVEL_TEST_INPUT",
                            "wait:300;key:Ctrl+B;wait:300;key:Ctrl+I;wait:300;key:Ctrl+B;"
                            "wait:300;key:Ctrl+?;wait:300;key:Ctrl+Q");
    QProcess& parvel = start({});
    expectExitsWithZero(parvel);
    EXPECT_THAT(userActions(allMessages()),
                ElementsAre("User Opened Debugging Window", "Opened About/Get Info window",
                            "User Opened Debugging Window", "Opened About/Get Info window"));
    EXPECT_EQ(messages().back(), "Application Session Ended Normally");
}

// The keyboard alone on the face: the window's first focus is the timeline, whose arrows seek; Tab walks the
// transport row, where the space bar stays Play/Pause whichever button has the focus and Return clicks the
// focused one.
TEST_F(ParvelEndToEndTest, AKeyboardOnlySessionSeeksPlaysPausesAndStops) {
    // Loudness can be switched only while nothing plays, and Tab passes over it while it is disabled.
    extraEnvironment.insert("PARVEL_TEST_INPUT",
                            "wait:1500;key:Right;key:Right;key:End;key:Home;"
                            "key:Tab;key:Tab;key:Tab;key:Space;wait:500;"
                            "key:Tab;key:Space;key:Return;key:Tab;key:Return;"
                            "key:Shift+Tab;key:Shift+Tab;key:Return;wait:300;key:Ctrl+Q");
    QProcess& parvel = start({path("songs/first.mid")});
    expectExitsWithZero(parvel);
    std::vector<std::string> actions = userActions(allMessages());
    std::erase(actions, "Moved timeline seek handle");
    EXPECT_THAT(
        actions,
        ElementsAre("Timeline requested seek to 00:00:05.00", "Timeline requested seek to 00:00:10.00",
                    "Timeline requested seek to 00:00:39.83", "Timeline requested seek to 00:00:00.00",
                    "Clicked Play/Pause button or menu item", "Clicked Play/Pause button or menu item",
                    "Clicked Stop button or menu item", "Enabled Loudness",
                    "Clicked Play/Pause button or menu item"));
    EXPECT_EQ(messages().back(), "Application Session Ended Normally");
}

// After a session that did not end normally, "Email Report" composes the whole report with the mail
// program, the texts as separate arguments.
TEST_F(ParvelEndToEndTest, EmailReportAfterAKilledSessionHandsTheWholeLogToTheComposeProgram) {
    recordHandOffsTo({"xdg-open", "xdg-email"});
    alertAnswers = QStringLiteral("Allow;Email Report");
    QProcess& killed = start({path("songs/first.mid")});
    ASSERT_TRUE(waitForMessage("Loaded first.mid; tracks 5; duration 00:00:39.83"));
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));

    QProcess& after = start({});
    const QStringList arguments = handedOffTo("xdg-email");
    ASSERT_GE(arguments.size(), 6);
    EXPECT_EQ(arguments.mid(0, 4), QStringList({"--utf8", "--subject", "Parvel Bug Report!", "--body"}));
    EXPECT_EQ(arguments.back(), "parvel-support@halvern.example");
    // Up to 6000 characters the body is the report; above, the report is the attached file.
    const bool attached = arguments.size() == 8 && arguments[5] == "--attach";
    ASSERT_TRUE(arguments.size() == 6 || attached) << arguments.join(u' ').toStdString();
    const std::string report = attached ? read(arguments[6]) : arguments[4].toStdString();
    EXPECT_TRUE(report.starts_with("TYPE YOUR NOTES HERE:\n\nDo not enter any text below this line!\n\n"));
    EXPECT_NE(report.find("\n\nMachine Info:\n"), std::string::npos);
    const std::string killedRun =
        logLinesBetween("Loading first.mid", "Loaded first.mid; tracks 5; duration 00:00:39.83");
    EXPECT_NE(report.find(killedRun), std::string::npos) << report;
    if (attached) {
        EXPECT_TRUE(
            arguments[4].startsWith("TYPE YOUR NOTES HERE:\n\nThe full Parvel beta report is attached"));
    }
    EXPECT_EQ(read(path("alerts.txt")), "Allow Parvel to create a beta log file? -> Allow\n"
                                        "Parvel may not have closed normally last time. -> Email Report\n");
    quit(after);
}

// A logout (SIGTERM) or Ctrl+C in the terminal (SIGINT) while a question is open ends Parvel the normal
// way: the question closes unanswered, the window's place is saved and the session ends.
TEST_F(ParvelEndToEndTest, ATerminationSignalWhileAQuestionIsOpenQuitsNormally) {
    struct Case {
        const char* name;
        int signal;
        bool afterAKilledSession;
    };
    for (const Case& c : {Case{"SIGTERM at the first start's question", SIGTERM, false},
                          Case{"SIGINT at the first start's question", SIGINT, false},
                          Case{"SIGTERM at the previous-crash prompt", SIGTERM, true}}) {
        SCOPED_TRACE(c.name);
        QDir(path("config")).removeRecursively();
        QDir(path("data")).removeRecursively();
        QFile::remove(path("shown.txt"));
        if (c.afterAKilledSession) {
            showAlerts = false;
            QProcess& killed = start({path("songs/first.mid")});
            ASSERT_TRUE(waitForMessage("Loading first.mid"));
            killed.kill();
            ASSERT_TRUE(killed.waitForFinished(10000));
            ASSERT_TRUE(QFile::exists(markerPath()));
        }
        showAlerts = true;
        QProcess& parvel = start({});
        const std::string question = c.afterAKilledSession ? "Parvel may not have closed normally last time."
                                                           : "Allow Parvel to create a beta log file?";
        ASSERT_TRUE(waitForText(path("shown.txt"), question));

        ::kill(static_cast<pid_t>(parvel.processId()), c.signal);
        const bool ended = parvel.waitForFinished(10000);
        EXPECT_TRUE(ended) << "still running after the signal";
        if (!ended) {
            parvel.kill();
            parvel.waitForFinished(5000);
            continue;
        }
        EXPECT_EQ(parvel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(parvel.exitCode(), 0);
        EXPECT_NE(settings().find("ParvelMainWindowFrame"), std::string::npos) << settings();
        EXPECT_FALSE(QFile::exists(markerPath()));
        if (c.afterAKilledSession) {
            EXPECT_EQ(messages().back(), "Application Session Ended Normally");
            expectNoTornLine();
        } else {
            // Nobody answered: the question comes again at the next start.
            EXPECT_EQ(settings().find("ParvelBetaLogConsentAsked"), std::string::npos) << settings();
        }
    }
}

// A machine overview that hangs (here one that starts a child and waits) does not hold up the quit, and
// neither it nor its child outlives Parvel.
TEST_F(ParvelEndToEndTest, QuittingStopsAHangingMachineOverviewWithWhatItStarted) {
    const QString overview = path("hanging-overview");
    {
        QFile script(overview);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 300 &\necho \"$$ $!\" > \"$0.pids.tmp\" && mv \"$0.pids.tmp\" "
                     "\"$0.pids\"\nwait\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ASSERT_TRUE(QDir(path("config")).mkpath(QStringLiteral("Halvern Software")));
    {
        QFile settingsFile(path("config/Halvern Software/Parvel.conf"));
        ASSERT_TRUE(settingsFile.open(QIODevice::WriteOnly));
        settingsFile.write("[General]\nParvelSystemProfilerProgram=" + overview.toUtf8() + "\n");
    }
    extraEnvironment.insert("PARVEL_TEST_INPUT", "key:Ctrl+B;wait:500;press:Email Window Text");
    QProcess& parvel = start({});
    ASSERT_TRUE(waitForText(overview + QStringLiteral(".pids"), " "));
    const QStringList pids = QString::fromStdString(read(overview + QStringLiteral(".pids"))).split(u' ');
    ASSERT_EQ(pids.size(), 2);

    quit(parvel);
    for (const QString& pid : pids) {
        QElapsedTimer timer;
        timer.start();
        const auto ended = [&pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid.trimmed()));
            if (!stat.open(QIODevice::ReadOnly)) {
                return true;
            }
            const QByteArray text = stat.readAll();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
        };
        while (!ended() && timer.elapsed() < 5000) {
            QThread::msleep(20);
        }
        EXPECT_TRUE(ended()) << "process " << pid.toStdString() << " is still running";
    }
    EXPECT_EQ(messages().back(), "Application Session Ended Normally");
}

} // namespace
} // namespace parvel
