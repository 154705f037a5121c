#include "BusSignalRecorder.h"
#include "FakeMediaControlTarget.h"

#include "playback/PlaybackTestSupport.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace parvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString root = QStringLiteral("org.mpris.MediaPlayer2");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");

struct GdbusResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Spins the event loop until `done` holds or five seconds pass; the service answers from this loop.
bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs gdbus as an outside client would, while this process keeps serving the bus.
GdbusResult gdbus(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gdbus"), arguments);
    GdbusResult result;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; })) {
        process.kill();
        process.waitForFinished();
        result.err = "gdbus timed out";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().trimmed().toStdString();
    result.err = process.readAllStandardError().trimmed().toStdString();
    return result;
}

QVariantMap demarshalledMap(const QVariant& value) {
    return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
}

class MediaControlBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty()) {
            GTEST_SKIP() << "gdbus is not installed";
        }
        static int serial = 0;
        ++serial;
        serviceConnectionName_ = QStringLiteral("mpris-service-%1").arg(serial);
        listenerConnectionName_ = QStringLiteral("mpris-listener-%1").arg(serial);
        QDBusConnection serviceConnection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, serviceConnectionName_);
        if (!serviceConnection.isConnected()) {
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        }
        listener_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, listenerConnectionName_));
        service_ = std::make_unique<ParvelMediaControlService>(target_);
        target_.service = service_.get();
        ASSERT_TRUE(service_->start(serviceConnection));
        ASSERT_EQ(service_->serviceName(), QString::fromLatin1(ParvelMediaControlService::busName));
        ASSERT_TRUE(changes_.listen(*listener_, service_->serviceName(), properties,
                                    QStringLiteral("PropertiesChanged")));
        ASSERT_TRUE(seeks_.listen(*listener_, service_->serviceName(), player, QStringLiteral("Seeked")));
    }

    void TearDown() override {
        target_.service = nullptr;
        service_.reset();
        listener_.reset();
        QDBusConnection::disconnectFromBus(serviceConnectionName_);
        QDBusConnection::disconnectFromBus(listenerConnectionName_);
    }

    GdbusResult call(const QString& interface, const QString& method, const QStringList& arguments = {}) {
        return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                 QStringLiteral("--dest"), service_->serviceName(),
                                 QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2"),
                                 QStringLiteral("--method"), interface + u'.' + method} +
                     arguments);
    }

    // The gdbus text of one property, e.g. "(<'Playing'>,)".
    std::string property(const QString& interface, const QString& name) {
        const GdbusResult result = call(properties, QStringLiteral("Get"), {interface, name});
        return result.exitCode == 0 ? result.out : "error: " + result.err;
    }

    // Makes a mode change and waits for its PropertiesChanged. Signals from one sender arrive in order,
    // so every signal sent before it has arrived too.
    void fence() {
        const auto before = changes_.messages.size();
        target_.currentMode =
            target_.currentMode == PlaybackMode::paused ? PlaybackMode::playing : PlaybackMode::paused;
        service_->modeChanged();
        ASSERT_TRUE(waitUntil([&] { return changes_.messages.size() > before; }));
        changes_.messages.removeLast();
    }

    QString trackId() const { return service_->trackId().path(); }

    FakeMediaControlTarget target_;
    std::unique_ptr<ParvelMediaControlService> service_;
    std::unique_ptr<QDBusConnection> listener_;
    BusSignalRecorder changes_;
    BusSignalRecorder seeks_;
    QString serviceConnectionName_;
    QString listenerConnectionName_;
};

TEST_F(MediaControlBus, RootInterfaceDescribesTheApplication) {
    const std::pair<const char*, const char*> cases[] = {
        {"CanQuit", "(<true>,)"},
        {"CanRaise", "(<true>,)"},
        {"HasTrackList", "(<false>,)"},
        {"Identity", "(<'Parvel'>,)"},
        {"DesktopEntry", "(<'parvel'>,)"},
        {"SupportedUriSchemes", "(<['file']>,)"},
        {"SupportedMimeTypes", "(<['audio/midi', 'audio/x-midi', 'audio/midi-clip']>,)"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(property(root, QString::fromLatin1(name)), expected) << name;
    }
}

TEST_F(MediaControlBus, RaiseAndQuitReachTheTargetAndQuitAnswersFirst) {
    EXPECT_EQ(call(root, QStringLiteral("Raise")).out, "()");
    EXPECT_THAT(target_.journal, ElementsAre("raise"));

    EXPECT_EQ(call(root, QStringLiteral("Quit")).out, "()");
    EXPECT_TRUE(waitUntil([&] { return target_.journal.size() == 2; }));
    EXPECT_THAT(target_.journal, ElementsAre("raise", "quit"));
}

TEST_F(MediaControlBus, IntrospectionShowsBothInterfacesAndNoLoopStatus) {
    const GdbusResult result =
        gdbus({QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
               service_->serviceName(), QStringLiteral("--object-path"),
               QStringLiteral("/org/mpris/MediaPlayer2")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* expected :
         {"interface org.mpris.MediaPlayer2 {", "interface org.mpris.MediaPlayer2.Player {", "Raise();",
          "Quit();", "SetPosition(in  o TrackId,", "OpenUri(in  s Uri);", "Seeked(x Position);",
          "readonly a{sv} Metadata", "readonly d Volume",
          "@org.freedesktop.DBus.Property.EmitsChangedSignal(\"false\")\n      readonly b CanControl",
          "@org.freedesktop.DBus.Property.EmitsChangedSignal(\"false\")\n      readonly x Position"}) {
        EXPECT_THAT(result.out, HasSubstr(expected));
    }
    EXPECT_THAT(result.out, Not(HasSubstr("LoopStatus")));
    EXPECT_THAT(result.out, Not(HasSubstr("Shuffle")));
}

// The controls take commands while nothing is loaded, so that Open URI can be used; the transport's
// own abilities say there is nothing to play.
TEST_F(MediaControlBus, WithoutASongTransportCommandsDoNothing) {
    for (const char* method : {"Play", "Pause", "PlayPause", "Stop", "Next", "Previous"}) {
        EXPECT_EQ(call(player, QString::fromLatin1(method)).out, "()") << method;
    }
    EXPECT_EQ(call(player, QStringLiteral("Seek"), {QStringLiteral("5000000")}).exitCode, 0);
    EXPECT_EQ(call(player, QStringLiteral("SetPosition"), {trackId(), QStringLiteral("0")}).exitCode, 0);
    EXPECT_THAT(target_.journal, IsEmpty());

    const std::pair<const char*, const char*> cases[] = {
        {"PlaybackStatus", "(<'Stopped'>,)"}, {"Metadata", "(<@a{sv} {}>,)"},
        {"Position", "(<int64 0>,)"},         {"CanPlay", "(<false>,)"},
        {"CanPause", "(<false>,)"},           {"CanSeek", "(<false>,)"},
        {"CanControl", "(<true>,)"},          {"CanGoNext", "(<false>,)"},
        {"CanGoPrevious", "(<false>,)"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(property(player, QString::fromLatin1(name)), expected) << name;
    }
}

TEST_F(MediaControlBus, TransportCommandsReachTheTargetWhileASongIsLoaded) {
    target_.load(QStringLiteral("demo-song.mid"), 60.0);
    const std::pair<const char*, const char*> cases[] = {
        {"Play", "Playing"},     {"Pause", "Paused"}, {"PlayPause", "Playing"},
        {"PlayPause", "Paused"}, {"Stop", "Stopped"},
    };
    std::vector<std::string> expectedJournal;
    for (const auto& [method, status] : cases) {
        EXPECT_EQ(call(player, QString::fromLatin1(method)).out, "()") << method;
        expectedJournal.emplace_back(method);
        expectedJournal.back().front() = static_cast<char>(std::tolower(expectedJournal.back().front()));
        EXPECT_EQ(property(player, QStringLiteral("PlaybackStatus")), std::string("(<'") + status + "'>,)")
            << method;
    }
    EXPECT_EQ(target_.journal, expectedJournal);

    EXPECT_EQ(call(player, QStringLiteral("Next")).out, "()");
    EXPECT_EQ(call(player, QStringLiteral("Previous")).out, "()");
    EXPECT_EQ(target_.journal, expectedJournal);
}

TEST_F(MediaControlBus, PlayerPropertiesDescribeTheLoadedSong) {
    target_.load(QStringLiteral("demo-song.mid"), 61.25);
    target_.position = 12.5;
    EXPECT_EQ(property(player, QStringLiteral("Metadata")),
              "(<{'mpris:length': <int64 61250000>, 'mpris:trackid': <objectpath '" +
                  trackId().toStdString() +
                  "'>, 'xesam:title': <'demo-song.mid'>, 'xesam:url': <'file:///music/demo-song.mid'>}>,)");
    const std::pair<const char*, const char*> cases[] = {
        {"Position", "(<int64 12500000>,)"},
        {"CanPlay", "(<true>,)"},
        {"CanPause", "(<true>,)"},
        {"CanSeek", "(<true>,)"},
        {"CanControl", "(<true>,)"},
        {"Rate", "(<1.0>,)"},
        {"MinimumRate", "(<1.0>,)"},
        {"MaximumRate", "(<1.0>,)"},
        {"Volume", "(<1.0>,)"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(property(player, QString::fromLatin1(name)), expected) << name;
    }

    // Read live: the clock moves without any notification.
    target_.position = 30.0;
    EXPECT_EQ(property(player, QStringLiteral("Position")), "(<int64 30000000>,)");

    // The volume is read-only: a write is refused, not taken and forgotten.
    const GdbusResult write =
        call(properties, QStringLiteral("Set"), {player, QStringLiteral("Volume"), QStringLiteral("<0.5>")});
    EXPECT_NE(write.exitCode, 0);
    EXPECT_THAT(write.err, HasSubstr("PropertyReadOnly"));
    EXPECT_EQ(property(player, QStringLiteral("Volume")), "(<1.0>,)");
}

TEST_F(MediaControlBus, TheSongsUrlCarriesEveryByteOfItsPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/My Song #1.mid", "file:///music/My%20Song%20%231.mid"},
        {"/music/Gr\xc3\xbc\xc3\x9f"
         "e.mid",
         "file:///music/Gr%C3%BC%C3%9Fe.mid"},
        {"/music/latin1-\xe9.mid", "file:///music/latin1-%E9.mid"}, // not UTF-8
        {"/music/a%b?c.clip", "file:///music/a%25b%3Fc.clip"},
    };
    for (const auto& [path, url] : cases) {
        target_.load(QStringLiteral("song"), 10.0);
        target_.path = path;
        EXPECT_EQ(service_->metadata().value(QStringLiteral("xesam:url")).toString().toStdString(), url)
            << path;
    }
}

TEST_F(MediaControlBus, EveryLoadGetsANewTrackId) {
    target_.load(QStringLiteral("a.mid"), 10.0);
    const QString first = trackId();
    target_.load(QStringLiteral("a.mid"), 10.0);
    EXPECT_NE(trackId(), first);
    EXPECT_THAT(property(player, QStringLiteral("Metadata")), HasSubstr(trackId().toStdString()));
}

TEST_F(MediaControlBus, SeekMovesFromTheLivePositionInMicroseconds) {
    target_.load(QStringLiteral("demo-song.mid"), 60.0);
    struct Case {
        double position;
        const char* offset;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {10.0, "5000000", {"setPosition(15)"}},
        {10.0, "-2500000", {"setPosition(7.5)"}},
        {10.0, "-20000000", {"setPosition(0)"}}, // before the start: the start
        {10.0, "50000000", {"setPosition(60)"}}, // exactly the end
        {10.0, "50000001", {}},                  // past the end: there is no next track
        {10.0, "9223372036854775807", {}},       // no overflow
        {10.0, "-9223372036854775808", {"setPosition(0)"}},
    };
    for (const Case& c : cases) {
        target_.journal.clear();
        target_.position = c.position;
        EXPECT_EQ(
            call(player, QStringLiteral("Seek"), {QStringLiteral("int64 ") + QString::fromLatin1(c.offset)})
                .exitCode,
            0);
        EXPECT_EQ(target_.journal, c.journal) << c.offset;
    }
}

TEST_F(MediaControlBus, SetPositionNeedsTheCurrentTrackId) {
    target_.load(QStringLiteral("old.mid"), 30.0);
    const QString stale = trackId();
    target_.load(QStringLiteral("new.mid"), 60.0);
    struct Case {
        QString track;
        const char* position;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {trackId(), "3000000", {"setPosition(3)"}},
        {trackId(), "60000000", {"setPosition(60)"}},
        {trackId(), "60000001", {}},
        {trackId(), "-1", {}},
        {stale, "3000000", {}},
        {QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"), "3000000", {}},
    };
    for (const Case& c : cases) {
        target_.journal.clear();
        EXPECT_EQ(call(player, QStringLiteral("SetPosition"),
                       {c.track, QStringLiteral("int64 ") + QString::fromLatin1(c.position)})
                      .exitCode,
                  0);
        EXPECT_EQ(target_.journal, c.journal) << c.track.toStdString() << " " << c.position;
    }
}

TEST_F(MediaControlBus, OpenUriPassesFileUrisOnly) {
    // Opening works with or without a loaded song.
    EXPECT_EQ(call(player, QStringLiteral("OpenUri"), {QStringLiteral("file:///music/My%20Song.mid")}).out,
              "()");
    EXPECT_THAT(target_.journal, ElementsAre("openUri(file:///music/My%20Song.mid)"));

    for (const char* uri : {"https://example.org/song.mid", "/music/song.mid", "", "file:"}) {
        const GdbusResult result = call(player, QStringLiteral("OpenUri"), {QString::fromLatin1(uri)});
        EXPECT_NE(result.exitCode, 0) << uri;
        EXPECT_THAT(result.err, HasSubstr("InvalidArgs")) << uri;
    }
    EXPECT_EQ(target_.journal.size(), 1u);
}

TEST_F(MediaControlBus, PropertiesChangedFollowsModeAndSongChangesOnly) {
    target_.load(QStringLiteral("demo-song.mid"), 60.0);
    ASSERT_TRUE(waitUntil([&] { return changes_.messages.size() == 1; }));
    {
        const QDBusMessage message = changes_.messages.takeFirst();
        ASSERT_EQ(message.arguments().size(), 3);
        EXPECT_EQ(message.arguments().at(0).toString(), player);
        const QVariantMap changed = demarshalledMap(message.arguments().at(1));
        // CanControl does not change while the application runs, and is never signalled.
        EXPECT_EQ(changed.keys(), (QStringList{QStringLiteral("CanPause"), QStringLiteral("CanPlay"),
                                               QStringLiteral("CanSeek"), QStringLiteral("Metadata")}));
        EXPECT_TRUE(changed.value(QStringLiteral("CanPlay")).toBool());
        const QVariantMap metadata = demarshalledMap(changed.value(QStringLiteral("Metadata")));
        EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("demo-song.mid"));
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 60'000'000);
        EXPECT_EQ(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(), trackId());
    }

    EXPECT_EQ(call(player, QStringLiteral("Play")).out, "()");
    ASSERT_TRUE(waitUntil([&] { return changes_.messages.size() == 1; }));
    {
        const QVariantMap changed = demarshalledMap(changes_.messages.takeFirst().arguments().at(1));
        EXPECT_EQ(changed.keys(), QStringList{QStringLiteral("PlaybackStatus")});
        EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    }

    // Clock ticks and repeated reports of an unchanged mode are not signalled.
    target_.position = 5.0;
    service_->modeChanged();
    service_->modeChanged();
    fence();
    EXPECT_TRUE(changes_.messages.isEmpty());

    // Unloading clears the metadata and the abilities.
    target_.loaded = false;
    target_.currentMode = PlaybackMode::idle;
    service_->songChanged();
    ASSERT_TRUE(waitUntil([&] { return changes_.messages.size() == 1; }));
    const QVariantMap changed = demarshalledMap(changes_.messages.takeFirst().arguments().at(1));
    EXPECT_TRUE(demarshalledMap(changed.value(QStringLiteral("Metadata"))).isEmpty());
    EXPECT_FALSE(changed.value(QStringLiteral("CanPlay")).toBool());
    EXPECT_FALSE(changed.contains(QStringLiteral("CanControl")));
    EXPECT_EQ(property(player, QStringLiteral("CanControl")), "(<true>,)");
    EXPECT_EQ(changed.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_TRUE(seeks_.messages.isEmpty());
}

TEST_F(MediaControlBus, SeekedFollowsEveryJump) {
    target_.load(QStringLiteral("demo-song.mid"), 60.0);
    target_.position = 10.0;
    EXPECT_EQ(call(player, QStringLiteral("Seek"), {QStringLiteral("2500000")}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return seeks_.messages.size() == 1; }));
    EXPECT_EQ(seeks_.messages.takeFirst().arguments(), QVariantList{qlonglong{12'500'000}});

    // A jump the window asked for is reported the same way.
    service_->seeked(42.0);
    ASSERT_TRUE(waitUntil([&] { return seeks_.messages.size() == 1; }));
    EXPECT_EQ(seeks_.messages.takeFirst().arguments(), QVariantList{qlonglong{42'000'000}});
}

TEST_F(MediaControlBus, ASecondInstanceTakesTheSuffixedNameAndTheFirstNameReturns) {
    const QString name = QStringLiteral("mpris-second-instance");
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    FakeMediaControlTarget otherTarget;
    {
        ParvelMediaControlService other(otherTarget);
        ASSERT_TRUE(other.start(connection));
        EXPECT_EQ(other.serviceName(), QStringLiteral("org.mpris.MediaPlayer2.Parvel.instance%1")
                                           .arg(QCoreApplication::applicationPid()));
        EXPECT_EQ(gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         other.serviceName(), QStringLiteral("--object-path"),
                         QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
                         QStringLiteral("org.mpris.MediaPlayer2.Raise")})
                      .exitCode,
                  0);
        EXPECT_THAT(otherTarget.journal, ElementsAre("raise"));
        EXPECT_TRUE(target_.journal.empty());
    }
    // Destroying the service gives its name back.
    EXPECT_FALSE(listener_->interface()->isServiceRegistered(
        QStringLiteral("org.mpris.MediaPlayer2.Parvel.instance%1").arg(QCoreApplication::applicationPid())));
    QDBusConnection::disconnectFromBus(name);
}

TEST(MediaControlWithoutBus, StaysInertAndSaysSoOnce) {
    std::vector<std::string> journal;
    LogCapture capture(journal);
    const QString name = QStringLiteral("mpris-no-bus");
    QDBusConnection connection =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/parvel-bus"), name);
    ASSERT_FALSE(connection.isConnected());

    FakeMediaControlTarget target;
    ParvelMediaControlService service(target);
    target.service = &service;
    EXPECT_FALSE(service.start(connection));
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(service.serviceName().isEmpty());
    target.load(QStringLiteral("demo-song.mid"), 60.0);
    target.play();
    target.setPosition(5.0);
    EXPECT_THAT(target.journal, ElementsAre("play", "setPosition(5)"));
    EXPECT_THAT(journal, ElementsAre("log No session bus; media keys and media controls are off | "
                                     "ParvelMediaControlService.start"));
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace parvel::testing
