// The real program on a private session bus, driven by the desktop's media controls: Play, Pause, a
// position, and Open URI, which takes the same path as a file handed over by the desktop.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr const char* service = "org.mpris.MediaPlayer2.Parvel";
constexpr const char* path = "/org/mpris/MediaPlayer2";
constexpr const char* player = "org.mpris.MediaPlayer2.Player";

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// One `parvel` of the test's own: its own folders, alerts answered "Allow", diagnostics written to a log
// file the test reads.
class RunningParvel {
public:
    RunningParvel() {
        for (const char* folder : {"runtime", "config", "data", "home"}) {
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        }
        QFile::setPermissions(root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ~RunningParvel() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"XCTestConfigurationFilePath", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
        environment.insert("XDG_DATA_HOME", root.filePath("data"));
        environment.insert("HOME", root.filePath("home"));
        environment.insert("PARVEL_TEST_ALERT_ANSWERS", "Allow");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PARVEL_TEST_APP), arguments);
    }

    // Waits until the media controls are on the bus.
    bool published(const QDBusConnection& bus) const {
        return waitFor(
            [&] { return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value(); });
    }

    bool logged(const char* text) const {
        QFile file(root.filePath("data/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt"));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    }

    QString filePath(const QString& name) const { return root.filePath(name); }

    // Ends the program as a logout does; answers its exit code.
    int terminate() {
        process.terminate();
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                   ? process.exitCode()
                   : -1;
    }

    QTemporaryDir root;
    QProcess process;
};

struct CommandResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a media-control client as a user would, on the test's bus.
CommandResult run(const QString& program, const QStringList& arguments) {
    QProcess client;
    client.start(program, arguments);
    CommandResult result;
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    result.exitCode = client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    result.out = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(client.readAllStandardError()).trimmed();
    return result;
}

TEST(ParvelMediaControlsEndToEndTest, PlayPauseSeekAndOpenUriReachTheWindow) {
    RunningParvel app;
    ASSERT_TRUE(app.root.isValid());
    for (const char* song : {"first.mid", "second.mid"}) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(PARVEL_TEST_DEMO_SONG), app.filePath(QString::fromLatin1(song))));
    }
    const auto logged = [&app](const char* text) { return app.logged(text); };
    app.start({app.filePath("first.mid")});
    ASSERT_TRUE(app.process.waitForStarted(5000));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(waitFor([&] { return logged("Loaded first.mid; tracks 5"); }));
    ASSERT_TRUE(app.published(bus));
    QDBusInterface controls(QString::fromLatin1(service), QString::fromLatin1(path),
                            QString::fromLatin1(player), bus);
    const auto status = [&controls] { return controls.property("PlaybackStatus").toString(); };
    ASSERT_TRUE(waitFor([&] { return controls.property("CanPlay").toBool(); }));
    EXPECT_EQ(status(), "Stopped");

    controls.call(QStringLiteral("Play"));
    EXPECT_TRUE(waitFor([&] { return status() == "Playing"; }));
    EXPECT_TRUE(waitFor([&] { return logged("User Action: Clicked Play/Pause button or menu item"); }));
    controls.call(QStringLiteral("Pause"));
    EXPECT_TRUE(waitFor([&] { return status() == "Paused"; }));

    const QVariantMap metadata = controls.property("Metadata").toMap();
    controls.call(QStringLiteral("SetPosition"),
                  QVariant::fromValue(metadata.value("mpris:trackid").value<QDBusObjectPath>()),
                  qlonglong(12'500'000));
    EXPECT_TRUE(waitFor([&] { return controls.property("Position").toLongLong() == 12'500'000; }));

    controls.call(QStringLiteral("OpenUri"), QUrl::fromLocalFile(app.filePath("second.mid")).toString());
    EXPECT_TRUE(waitFor([&] { return logged("Loaded second.mid; tracks 5"); }));
    EXPECT_TRUE(logged("Opened Parvel from the desktop with 1 URL(s)"));
    EXPECT_TRUE(waitFor([&] { return status() == "Stopped"; }));

    EXPECT_EQ(app.terminate(), 0);
}

// With nothing loaded the desktop's media client can still open a file, and a clip is taken for its
// content whatever its name. The transport's abilities follow the song; the volume is read-only.
TEST(ParvelMediaControlsEndToEndTest, AMediaClientOpensAClipWithoutExtensionWhileNothingIsLoaded) {
    const QString playerctl = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
    if (playerctl.isEmpty()) {
        GTEST_SKIP() << "playerctl is not installed";
    }
    RunningParvel app;
    ASSERT_TRUE(app.root.isValid());
    // One quarter-note middle C, 96 ticks a quarter note, as "SMF2CLIP" and big-endian UMP words.
    QByteArray clip("SMF2CLIP");
    for (const quint32 word : {0x00300060U, 0x00400000U, 0xF0200000U, 0U, 0U, 0U, 0x00400000U, 0x20903C64U,
                               0x00400060U, 0x20803C00U, 0x00400000U, 0xF0210000U, 0U, 0U, 0U}) {
        for (const int shift : {24, 16, 8, 0}) {
            clip.append(static_cast<char>((word >> shift) & 0xFF));
        }
    }
    const QString clipPath = app.filePath("a clip named plainly");
    {
        QFile file(clipPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(clip);
    }
    app.start({});
    ASSERT_TRUE(app.process.waitForStarted(5000));
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(app.published(bus));

    const auto ctl = [&playerctl](QStringList arguments) {
        return run(playerctl, QStringList{QStringLiteral("--player=Parvel")} + arguments);
    };
    EXPECT_EQ(ctl({"status"}).out.toStdString(), "Stopped");
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(clipPath).toEncoded());
    const CommandResult opened = ctl({"open", uri});
    EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_TRUE(waitFor([&] { return app.logged("Loaded a clip named plainly; tracks"); }));
    EXPECT_FALSE(app.logged("No supported MIDI URLs found"));

    QDBusInterface controls(QString::fromLatin1(service), QString::fromLatin1(path),
                            QString::fromLatin1(player), bus);
    EXPECT_TRUE(waitFor([&] { return controls.property("CanPlay").toBool(); }));
    EXPECT_TRUE(controls.property("CanControl").toBool());
    EXPECT_EQ(ctl({"metadata", "xesam:url"}).out.toStdString(),
              "file://" + QString(clipPath).replace(' ', "%20").toStdString());

    const CommandResult volume = ctl({"volume", "0.5"});
    EXPECT_NE(volume.exitCode, 0);
    EXPECT_EQ(ctl({"volume"}).out.toStdString(), "1.000000");

    EXPECT_EQ(app.terminate(), 0);
}

// The README's media-control commands, as written: inline code and indented lines that start with
// dbus-send or playerctl, each on one line.
QStringList readmeMediaControlExamples() {
    QFile file(QStringLiteral(PARVEL_TEST_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression command(QStringLiteral("^(dbus-send|playerctl)\\s"));
    QStringList examples;
    const QRegularExpression inlineCode(QStringLiteral("`([^`]+)`"));
    for (auto match = inlineCode.globalMatch(text); match.hasNext();) {
        const QString code = match.next().captured(1).simplified();
        if (command.match(code).hasMatch()) {
            examples << code;
        }
    }
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("    ")) && command.match(line.trimmed()).hasMatch()) {
            examples << line.trimmed();
        }
    }
    return examples;
}

// Every dbus-send and playerctl example of the README does what the README says, run from the repository
// root against the real program.
TEST(ParvelMediaControlsEndToEndTest, EveryMediaControlExampleInTheReadmeWorks) {
    const QStringList examples = readmeMediaControlExamples();
    ASSERT_FALSE(examples.isEmpty());
    for (const char* program : {"dbus-send", "playerctl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            GTEST_SKIP() << program << " is not installed";
        }
    }
    RunningParvel app;
    ASSERT_TRUE(app.root.isValid());
    app.start({});
    ASSERT_TRUE(app.process.waitForStarted(5000));
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(app.published(bus));
    QDBusInterface controls(QString::fromLatin1(service), QString::fromLatin1(path),
                            QString::fromLatin1(player), bus);
    const QString demoSong = QStringLiteral(PARVEL_TEST_DEMO_SONG);
    const auto loads = [&app] {
        QFile log(app.filePath("data/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("Loaded demo-song.mid; tracks") : 0;
    };
    const auto loadDemoSong = [&] {
        if (!controls.property("CanPlay").toBool()) {
            controls.call(QStringLiteral("OpenUri"), QUrl::fromLocalFile(demoSong).toString());
            ASSERT_TRUE(waitFor([&] { return controls.property("CanPlay").toBool(); }));
        }
        controls.call(QStringLiteral("Stop"));
        ASSERT_TRUE(waitFor([&] { return controls.property("PlaybackStatus").toString() == "Stopped"; }));
    };
    const auto runExample = [](const QString& example) {
        QProcess shell;
        shell.setWorkingDirectory(QStringLiteral(PARVEL_TEST_SOURCE_DIR));
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), example});
        CommandResult result;
        if (shell.waitForFinished(10000) && shell.exitStatus() == QProcess::NormalExit) {
            result.exitCode = shell.exitCode();
        }
        result.out = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
        result.err = QString::fromUtf8(shell.readAllStandardError()).trimmed();
        return result;
    };

    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        if (example.contains(QStringLiteral(" open "))) {
            const qsizetype before = loads();
            const CommandResult result = runExample(example);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(waitFor([&] { return loads() > before; }));
        } else if (example.endsWith(QStringLiteral(".Player.Play")) ||
                   example.endsWith(QStringLiteral(" play"))) {
            loadDemoSong();
            const CommandResult result = runExample(example);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(waitFor([&] { return controls.property("PlaybackStatus").toString() == "Playing"; }));
        } else if (example.endsWith(QStringLiteral(" metadata xesam:url"))) {
            loadDemoSong();
            const CommandResult result = runExample(example);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_EQ(result.out.toStdString(), QUrl::fromLocalFile(demoSong).toEncoded().toStdString());
        } else {
            ADD_FAILURE() << "this README example is not checked here";
        }
    }
    EXPECT_EQ(app.terminate(), 0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
