// The main window's content as the menus and the desktop's media controls see it, and the player factory
// that finds songs sequenced on the load's worker.
#include "app/ParvelMainWindowContent.h"
#include "app/ParvelPreparedPlayerFactory.h"

#include "playback/FakeMIDIFilePlayer.h"
#include "support/TestSong.h"
#include "ui/RetroLabel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace parvel {
namespace {

using ::testing::ElementsAre;

Bytes twoNoteSong(std::uint8_t key = 60) {
    testing::TestSong song(480, 0);
    song.track().note(0, 0, key, 64, 480).note(480, 0, key, 64, 480).endAt(960);
    return song.bytes();
}

class ParvelMainWindowContentTest : public ::testing::Test {
protected:
    ParvelMainWindowContentTest() {
        MainViewController::Options options;
        options.beep = [] {};
        content = std::make_unique<ParvelMainWindowContent>(factory, std::move(options));
        content->setDelegateActions({
            .openURLs = [this](const QList<QUrl>& urls) { opened += urls; },
            .raise = [this] { ++raised; },
            .quit = [] {},
        });
    }

    void loadSong(const std::string& name) {
        const QString path = folder.filePath(QString::fromStdString(name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const Bytes song = twoNoteSong();
        file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
        file.close();
        content->load(path.toStdString());
        QElapsedTimer timer;
        timer.start();
        while (content->controller().statusLabel()->text() == "Loading" && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    QTemporaryDir folder;
    std::vector<std::string> journal;
    std::shared_ptr<testing::FakeMIDIFilePlayerFactory> factory =
        std::make_shared<testing::FakeMIDIFilePlayerFactory>(journal);
    std::unique_ptr<ParvelMainWindowContent> content;
    QList<QUrl> opened;
    int raised = 0;
};

TEST_F(ParvelMainWindowContentTest, MediaControlsDriveTheWindowsTransport) {
    ParvelMediaControlTarget& target = *content;
    content->view();
    EXPECT_FALSE(target.hasLoadedSong());
    EXPECT_EQ(target.fileName(), "");
    EXPECT_EQ(target.filePath(), "");

    loadSong("tune.mid");
    ASSERT_TRUE(target.hasLoadedSong());
    EXPECT_EQ(target.fileName(), "tune.mid");
    EXPECT_EQ(target.filePath(), folder.filePath("tune.mid").toStdString());
    EXPECT_EQ(target.durationSeconds(), 10);

    target.play();
    EXPECT_EQ(target.mode(), PlaybackMode::playing);
    target.play(); // already playing: nothing changes
    EXPECT_EQ(target.mode(), PlaybackMode::playing);
    target.pause();
    EXPECT_EQ(target.mode(), PlaybackMode::paused);
    target.pause();
    EXPECT_EQ(target.mode(), PlaybackMode::paused);
    target.playPause();
    EXPECT_EQ(target.mode(), PlaybackMode::playing);

    target.setPosition(4.5);
    EXPECT_EQ(target.positionSeconds(), 4.5);
    target.stop();
    EXPECT_EQ(target.mode(), PlaybackMode::idle);
    EXPECT_EQ(target.positionSeconds(), 0);

    target.raise();
    EXPECT_EQ(raised, 1);
}

TEST_F(ParvelMainWindowContentTest, OpenUriTakesTheDesktopsPath) {
    content->openUri(QStringLiteral("file:///music/a%20b.mid"));
    EXPECT_THAT(opened, ElementsAre(QUrl(QStringLiteral("file:///music/a b.mid"))));
}

TEST_F(ParvelMainWindowContentTest, EverySongChangeIsReportedWithItsName) {
    std::vector<std::string> names;
    QObject listener;
    QObject::connect(content.get(), &ParvelMainWindowContent::songChanged, &listener,
                     [&names](const std::string& name) { names.push_back(name); });
    loadSong("one.mid");
    loadSong("two.mid");
    content->controller().clearLoadedMIDI();
    EXPECT_THAT(names, ElementsAre("one.mid", "two.mid", ""));
    EXPECT_EQ(content->filePath(), "");
}

// Without any SoundFont the window says so, in its own words, before and after a file is opened.
TEST(ParvelMainWindowContentSoundFontTest, AMissingSoundFontIsReportedAsSuchNotAsABadFile) {
    qunsetenv("PARVEL_SOUNDFONT");
    QTemporaryDir folder;
    PlaybackEngineOptions options;
    options.audioDriver = "silent";
    options.soundFontPath = folder.filePath("none.sf2").toStdString();
    options.systemSoundFontPath = folder.filePath("no-default.sf2").toStdString();
    auto factory = std::make_shared<ParvelPreparedPlayerFactory>(options);
    MainViewController::Options controllerOptions;
    controllerOptions.beep = [] {};
    ParvelMainWindowContent content(factory, std::move(controllerOptions));
    content.view();
    content.watchSoundEngine(factory->engine());
    ASSERT_FALSE(factory->engine().waitUntilReady().hasValue());
    const auto status = [&content] { return content.controller().statusLabel()->text().toStdString(); };
    const auto file = [&content] { return content.controller().fileLabel()->text().toStdString(); };
    QElapsedTimer timer;
    timer.start();
    while (status() == "READY" && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(status(), "No SoundFont");
    EXPECT_EQ(file(), "No General MIDI SoundFont");

    const QString path = folder.filePath("fine.mid");
    QFile song(path);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    const Bytes data = twoNoteSong();
    song.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
    song.close();
    content.load(path.toStdString());
    while (status() == "Loading" && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(status(), "No SoundFont");
    EXPECT_EQ(file(), "No General MIDI SoundFont");
    EXPECT_FALSE(content.hasLoadedSong());
}

// The media controls' Play leaves a Play that waits for its song waiting; their Pause cancels it.
TEST(ParvelMainWindowContentWaitTest, MediaControlsPlayKeepsAWaitingPlayAndPauseCancelsIt) {
    std::vector<std::string> journal;
    QThreadPool pool;
    MainViewController::Options options;
    options.beep = [] {};
    options.loadPool = &pool;
    options.synchronousLoudnessLimit = 0;
    ParvelMainWindowContent content(std::make_shared<testing::FakeMIDIFilePlayerFactory>(journal),
                                    std::move(options));
    QTemporaryDir folder;
    const QString path = folder.filePath("song.mid");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const Bytes song = twoNoteSong();
    file.write(reinterpret_cast<const char*>(song.data()), qint64(song.size()));
    file.close();
    content.load(path.toStdString());
    pool.waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(content.hasLoadedSong());

    // The worker's variant is held back until the pool runs again.
    pool.setMaxThreadCount(1);
    QSemaphore hold;
    pool.start([&hold] { hold.acquire(); });
    content.controller().toggleLoudness();
    content.play();
    ASSERT_TRUE(content.controller().isPlayWaiting());
    content.play();
    EXPECT_TRUE(content.controller().isPlayWaiting());
    content.pause();
    EXPECT_FALSE(content.controller().isPlayWaiting());
    EXPECT_EQ(content.mode(), PlaybackMode::idle);
    hold.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(content.mode(), PlaybackMode::idle);
}

// A sound device that the test unplugs and plugs in again, like a sound server killed and restarted.
class UnpluggableDevice {
public:
    std::function<std::unique_ptr<AudioOutput>(AudioRenderer&)> opener() {
        return [this](AudioRenderer&) {
            ++opened;
            return std::make_unique<Output>(*this);
        };
    }

    std::atomic<bool> unplugged{false};
    std::atomic<int> opened{0};

private:
    class Output final : public AudioOutput {
    public:
        explicit Output(const UnpluggableDevice& device) : device_(device) {}
        const std::string& name() const override { return name_; }
        bool hasFailed() const override { return device_.unplugged.load(); }
        std::string failure() const override { return "unplugged"; }

    private:
        const UnpluggableDevice& device_;
        std::string name_ = "test-device";
    };
};

// The lost output shows in the status field, and once the next play finds the device again the status
// says what the song says again, while playing, paused and stopped.
TEST(ParvelMainWindowContentSoundOutputTest, TheStatusForgetsTheLostOutputOnceItIsBack) {
    UnpluggableDevice device;
    auto factory = std::make_shared<ParvelPreparedPlayerFactory>(
        PlaybackEngineOptions{testing::smallSoundFont, "", SampleRate{44100}, "", {}, device.opener()});
    ASSERT_TRUE(factory->engine().waitUntilReady().hasValue());
    MainViewController::Options options;
    options.beep = [] {};
    ParvelMainWindowContent content(factory, std::move(options));
    content.view();
    content.watchSoundEngine(factory->engine());
    const auto status = [&content] { return content.controller().statusLabel()->text().toStdString(); };
    const auto settle = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };

    QTemporaryDir folder;
    const QString path = folder.filePath("long.mid");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    testing::TestSong song(480, 0);
    song.track().note(0, 0, 60, 64, 480 * 60).endAt(480 * 60); // 30 s
    const Bytes data = song.bytes();
    file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
    file.close();
    content.load(path.toStdString());
    settle([&] { return status() != "Loading"; });
    ASSERT_EQ(status(), "Loaded");

    content.playPause();
    device.unplugged = true;
    settle([&] { return status() == "No Sound Output"; });
    ASSERT_EQ(status(), "No Sound Output");
    EXPECT_EQ(content.mode(), PlaybackMode::playing);

    device.unplugged = false;
    content.playPause();
    EXPECT_EQ(status(), "No Sound Output"); // still silent until the next play
    content.playPause();
    settle([&] { return status() != "No Sound Output"; });
    EXPECT_EQ(device.opened, 2);
    EXPECT_EQ(status(), "Loaded");
    EXPECT_EQ(content.mode(), PlaybackMode::playing);
    content.playPause();
    EXPECT_EQ(status(), "Loaded");
    content.stop();
    EXPECT_EQ(status(), "Loaded");
}

// The engine's own factory, silent; whether the SoundFont is there does not matter for taking the song.
TEST(ParvelPreparedPlayerFactoryTest, APreparedSongIsTakenAndNothingElseIs) {
    PlaybackEngineOptions options;
    options.audioDriver = "silent";
    ParvelPreparedPlayerFactory factory(options);
    const Bytes song = twoNoteSong(60);
    EXPECT_FALSE(factory.prepare(Bytes{'R', 'I', 'F', 'F'})); // no song: making the player reports it
    const auto prepared = factory.prepare(song);
    ASSERT_TRUE(prepared);

    auto fromPrepared = factory.makePreparedPlayer(song, prepared);
    EXPECT_EQ(factory.preparedHits(), 1u);
    struct Foreign final : PreparedMIDIFile {};
    (void)factory.makePreparedPlayer(song, std::make_shared<const Foreign>());
    (void)factory.makePreparedPlayer(song, nullptr);
    auto onTheSpot = factory.makePlayer(song);
    EXPECT_EQ(factory.preparedHits(), 1u);
    ASSERT_EQ(fromPrepared.hasValue(), onTheSpot.hasValue());
    if (fromPrepared) {
        EXPECT_EQ(fromPrepared.value()->duration(), onTheSpot.value()->duration());
    }
}

} // namespace
} // namespace parvel
