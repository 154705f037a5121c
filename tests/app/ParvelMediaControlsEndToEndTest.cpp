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

TEST(ParvelMediaControlsEndToEndTest, PlayPauseSeekAndOpenUriReachTheWindow) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    for (const char* folder : {"runtime", "config", "data", "home"}) {
        ASSERT_TRUE(QDir(root.path()).mkpath(QString::fromLatin1(folder)));
    }
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char* song : {"first.mid", "second.mid"}) {
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(PARVEL_TEST_DEMO_SONG), root.filePath(QString::fromLatin1(song))));
    }
    const QString log = root.filePath("data/Halvern Software/Parvel/Beta Logs/Parvel-beta-log.txt");
    const auto logged = [&log](const char* text) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
    };

    QProcess parvel;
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
    parvel.setProcessEnvironment(environment);
    parvel.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    parvel.start(QStringLiteral(PARVEL_TEST_APP), {root.filePath("first.mid")});
    ASSERT_TRUE(parvel.waitForStarted(5000));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(waitFor([&] { return logged("Loaded first.mid; tracks 5"); }));
    ASSERT_TRUE(
        waitFor([&] { return bus.interface()->isServiceRegistered(QString::fromLatin1(service)).value(); }));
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

    controls.call(QStringLiteral("OpenUri"), QUrl::fromLocalFile(root.filePath("second.mid")).toString());
    EXPECT_TRUE(waitFor([&] { return logged("Loaded second.mid; tracks 5"); }));
    EXPECT_TRUE(logged("Opened Parvel from the desktop with 1 URL(s)"));
    EXPECT_TRUE(waitFor([&] { return status() == "Stopped"; }));

    parvel.terminate();
    ASSERT_TRUE(parvel.waitForFinished(10000));
    EXPECT_EQ(parvel.exitCode(), 0);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
