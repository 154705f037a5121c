#include "playback/MIDIPlayerController.h"

#include "FakeMIDIFilePlayer.h"
#include "MIDIPlayerControllerTestAccess.h"
#include "PlaybackTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace parvel {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeMIDIFilePlayer;
using testing::FakeMIDIFilePlayerFactory;
using ::testing::IsEmpty;
using testing::num;
using Access = MIDIPlayerControllerTestAccess;

const Bytes someSMF = testing::drumAndPianoSMF();

class MIDIPlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&controller, &MIDIPlayerController::progress, &listener,
                         [this](double position, double duration) {
                             journal.push_back("onProgress(" + num(position) + ", " + num(duration) + ")");
                         });
        QObject::connect(&controller, &MIDIPlayerController::stateChange, &listener,
                         [this](PlaybackMode mode) {
                             journal.push_back("onStateChange(" + std::string(playbackModeName(mode)) + ")");
                         });
        QObject::connect(&controller, &MIDIPlayerController::loaded, &listener,
                         [this](double duration) { journal.push_back("onLoaded(" + num(duration) + ")"); });
    }

    // A loaded song of the given length, in the given mode, with the journal emptied.
    FakeMIDIFilePlayer& loadSong(double duration = 10, PlaybackMode mode = PlaybackMode::idle,
                                 double position = 0) {
        factory->nextDuration = duration;
        EXPECT_TRUE(controller.load(someSMF).hasValue());
        FakeMIDIFilePlayer& player = *factory->current;
        player.position = position;
        if (mode != PlaybackMode::idle) {
            controller.play();
        }
        if (mode == PlaybackMode::paused) {
            controller.pause();
        }
        EXPECT_EQ(controller.mode(), mode);
        journal.clear();
        return player;
    }

    std::vector<std::string> take() { return std::exchange(journal, {}); }
    bool clockRunning() const { return Access::clockRunning(controller); }

    std::vector<std::string> journal;
    testing::LogCapture log{journal};
    std::shared_ptr<FakeMIDIFilePlayerFactory> factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    MIDIPlayerController controller{factory};
    // Receives the controller's signals into the journal.
    QObject listener;
};

const std::string loadLabel = " | MIDIPlayerController.load(data:position:modeAfterLoad:)";
const std::string clockStarted = "log Starting playback timer | MIDIPlayerController.startTimer";
const std::string clockStopped = "log Stopping playback timer | MIDIPlayerController.stopTimer";

// The names are what log lines and test failures show, through the name function and the stream.
TEST(PlaybackModeTest, EveryModeHasItsOwnName) {
    const std::pair<PlaybackMode, std::string> cases[] = {
        {PlaybackMode::idle, "idle"}, {PlaybackMode::playing, "playing"}, {PlaybackMode::paused, "paused"}};
    for (const auto& [mode, name] : cases) {
        EXPECT_EQ(playbackModeName(mode), name);
        std::ostringstream streamed;
        streamed << mode;
        EXPECT_EQ(streamed.str(), name);
    }
}

TEST_F(MIDIPlayerControllerTest, StartsIdleWithoutSongOrClock) {
    EXPECT_EQ(controller.mode(), PlaybackMode::idle);
    EXPECT_FALSE(controller.hasLoadedSong());
    EXPECT_EQ(controller.duration(), 0);
    EXPECT_EQ(controller.position(), 0);
    EXPECT_FALSE(clockRunning());
    EXPECT_THAT(journal, IsEmpty());
}

TEST_F(MIDIPlayerControllerTest, LoadCreatesPreparedPlayerAtZeroAndReportsInOrder) {
    factory->nextDuration = 12.5;
    ASSERT_TRUE(controller.load(someSMF).hasValue());

    EXPECT_THAT(take(), ElementsAre("log Loading MIDI playback data | MIDIPlayerController.load(data:)",
                                    "log Resetting the player before load" + loadLabel,
                                    "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)",
                                    "player.prepareToPlay", "player.setCurrentPosition(0)",
                                    "onStateChange(idle)", "onLoaded(12.5)", "onProgress(0, 12.5)",
                                    "log Player loaded; duration 12.5" + loadLabel));
    ASSERT_EQ(factory->received.size(), 1u);
    EXPECT_EQ(factory->received[0], someSMF);
    EXPECT_EQ(factory->current->prepareCount, 1);
    EXPECT_EQ(controller.mode(), PlaybackMode::idle);
    EXPECT_EQ(controller.duration(), 12.5);
    EXPECT_TRUE(controller.hasLoadedSong());
    EXPECT_FALSE(clockRunning());
}

TEST_F(MIDIPlayerControllerTest, LoadWhilePlayingStopsClockAndOldPlayerThenReplacesIt) {
    FakeMIDIFilePlayer& old = loadSong(10, PlaybackMode::playing, 4);
    FakeMIDIFilePlayer* oldAddress = &old;
    factory->nextDuration = 3;
    ASSERT_TRUE(controller.load(someSMF).hasValue());

    EXPECT_THAT(take(),
                ElementsAre("log Loading MIDI playback data | MIDIPlayerController.load(data:)",
                            "log Resetting the player before load" + loadLabel, clockStopped, "player.stop",
                            "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)",
                            "player.destroyed", "player.prepareToPlay", "player.setCurrentPosition(0)",
                            "onStateChange(idle)", "onLoaded(3)", "onProgress(0, 3)",
                            "log Player loaded; duration 3" + loadLabel));
    EXPECT_NE(factory->current, oldAddress);
    EXPECT_EQ(controller.mode(), PlaybackMode::idle);
    EXPECT_FALSE(clockRunning());
}

TEST_F(MIDIPlayerControllerTest, ReloadClampsThePositionToTheSong) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double duration, requested, expected;
    };
    for (const Case& c :
         {Case{10, 4.25, 4.25}, Case{10, 0, 0}, Case{10, -3, 0}, Case{10, 10, 10}, Case{10, 99, 10},
          Case{10, inf, 10}, Case{10, -inf, 0}, Case{10, nan, 0}, Case{0, 5, 0}}) {
        SCOPED_TRACE("duration " + num(c.duration) + ", requested " + num(c.requested));
        loadSong(10, PlaybackMode::paused, 2);
        factory->nextDuration = c.duration;
        ASSERT_TRUE(controller.reloadForPlayback(someSMF, c.requested).hasValue());

        const std::string d = num(c.duration), p = num(c.expected);
        EXPECT_THAT(take(), ElementsAre("log Reloading MIDI playback data at current position | "
                                        "MIDIPlayerController.reloadForPlayback(data:position:)",
                                        "log Resetting the player before load" + loadLabel, "player.stop",
                                        "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)",
                                        "player.destroyed", "player.prepareToPlay",
                                        "player.setCurrentPosition(" + p + ")", "onStateChange(idle)",
                                        "onLoaded(" + d + ")", "onProgress(" + p + ", " + d + ")",
                                        "log Player loaded; duration " + d + loadLabel));
        EXPECT_EQ(controller.position(), c.expected);
        EXPECT_EQ(controller.mode(), PlaybackMode::idle);
    }
}

TEST_F(MIDIPlayerControllerTest, FailedLoadPassesErrorOnAndKeepsTheStoppedOldPlayer) {
    FakeMIDIFilePlayer& old = loadSong(10, PlaybackMode::paused, 6);
    factory->nextError =
        MIDIFilePlayerError{"The synthesizer refused the data.", MIDIFilePlayerError::Kind::songUnplayable};

    const auto result = controller.reloadForPlayback(someSMF, 1);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().description, "The synthesizer refused the data.");
    EXPECT_THAT(take(), ElementsAre("log Reloading MIDI playback data at current position | "
                                    "MIDIPlayerController.reloadForPlayback(data:position:)",
                                    "log Resetting the player before load" + loadLabel, "player.stop",
                                    "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)"));
    EXPECT_EQ(factory->current, &old);
    EXPECT_EQ(controller.mode(), PlaybackMode::paused);
    EXPECT_EQ(controller.position(), 6);
    EXPECT_EQ(controller.duration(), 10);

    // The kept song still plays from where it stood.
    controller.togglePlayPause();
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);
    EXPECT_TRUE(old.playing);
    EXPECT_EQ(old.position, 6);
}

TEST_F(MIDIPlayerControllerTest, FailedLoadWhilePlayingStopsTheClockButLeavesTheMode) {
    FakeMIDIFilePlayer& old = loadSong(10, PlaybackMode::playing, 3);
    factory->nextError = MIDIFilePlayerError{"", MIDIFilePlayerError::Kind::songUnplayable};

    ASSERT_FALSE(controller.load(someSMF).hasValue());
    EXPECT_THAT(take(),
                ElementsAre("log Loading MIDI playback data | MIDIPlayerController.load(data:)",
                            "log Resetting the player before load" + loadLabel, clockStopped, "player.stop",
                            "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)"));
    EXPECT_FALSE(old.playing);
    EXPECT_FALSE(clockRunning());
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);
}

TEST_F(MIDIPlayerControllerTest, FailedFirstLoadLeavesNothingLoaded) {
    factory->nextError = MIDIFilePlayerError{"bad data", MIDIFilePlayerError::Kind::songUnplayable};
    const auto result = controller.load(someSMF);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().description, "bad data");
    EXPECT_THAT(take(), ElementsAre("log Loading MIDI playback data | MIDIPlayerController.load(data:)",
                                    "log Resetting the player before load" + loadLabel,
                                    "factory.makePlayer(" + std::to_string(someSMF.size()) + " bytes)"));
    EXPECT_FALSE(controller.hasLoadedSong());
}

TEST_F(MIDIPlayerControllerTest, CommandsWithoutSongOnlyWriteTheirLine) {
    struct Case {
        const char* name;
        void (*command)(MIDIPlayerController&);
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"play",
         [](MIDIPlayerController& c) { c.play(); },
         {"log Play ignored because no MIDI file is loaded | MIDIPlayerController.play"}},
        {"pause",
         [](MIDIPlayerController& c) { c.pause(); },
         {"log Pause ignored because playback is not active | MIDIPlayerController.pause"}},
        {"stop",
         [](MIDIPlayerController& c) { c.stop(); },
         {"log Stop ignored because no MIDI file is loaded | MIDIPlayerController.stop"}},
        {"rtz",
         [](MIDIPlayerController& c) { c.rtz(); },
         {"log RTZ ignored because no MIDI file is loaded | MIDIPlayerController.rtz"}},
        {"seek",
         [](MIDIPlayerController& c) { c.seek(3); },
         {"log Seek ignored because no MIDI file is loaded | MIDIPlayerController.seek(to:)"}},
        {"togglePlayPause",
         [](MIDIPlayerController& c) { c.togglePlayPause(); },
         {"log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
          "log Play ignored because no MIDI file is loaded | MIDIPlayerController.play"}},
        {"tick", [](MIDIPlayerController& c) { Access::tick(c); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command(controller);
        EXPECT_THAT(take(), ElementsAreArray(c.lines));
        EXPECT_EQ(controller.mode(), PlaybackMode::idle);
        EXPECT_FALSE(clockRunning());
    }
}

TEST_F(MIDIPlayerControllerTest, PlaySetsModeThenStartsPlayerThenClock) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        FakeMIDIFilePlayer& player = loadSong(10, from, 3.5);
        controller.play();
        EXPECT_THAT(take(), ElementsAre("log Starting playback | MIDIPlayerController.play",
                                        "onStateChange(playing)", "player.play", clockStarted));
        EXPECT_EQ(player.position, 3.5);
        EXPECT_EQ(controller.mode(), PlaybackMode::playing);
        EXPECT_TRUE(clockRunning());
        EXPECT_EQ(Access::clockInterval(controller), std::chrono::milliseconds(50));
    }
}

TEST_F(MIDIPlayerControllerTest, PlayAtTheEndStartsTheSongAgain) {
    struct Case {
        double duration, position;
        bool restarts;
    };
    // The end is at max(duration - 0.02, 0).
    for (const Case& c : {Case{10, 10, true}, Case{10, 9.99, true}, Case{10, 9.98, true},
                          Case{10, 9.97, false}, Case{10, 12, true}, Case{10, 0, false}, Case{0.01, 0, true},
                          Case{0.01, 0.005, true}, Case{0, 0, true}}) {
        SCOPED_TRACE("duration " + num(c.duration) + ", position " + num(c.position));
        FakeMIDIFilePlayer& player = loadSong(c.duration, PlaybackMode::idle, c.position);
        controller.play();
        std::vector<std::string> expected{"log Starting playback | MIDIPlayerController.play"};
        if (c.restarts) {
            expected.push_back("player.setCurrentPosition(0)");
        }
        expected.insert(expected.end(), {"onStateChange(playing)", "player.play", clockStarted});
        EXPECT_THAT(take(), ElementsAreArray(expected));
        EXPECT_EQ(player.position, c.restarts ? 0 : c.position);
    }
}

TEST_F(MIDIPlayerControllerTest, PauseWhilePlayingKeepsPositionAndStopsClock) {
    FakeMIDIFilePlayer& player = loadSong(10, PlaybackMode::playing);
    player.position = 3.5;
    controller.pause();
    EXPECT_THAT(take(), ElementsAre("log Pausing playback | MIDIPlayerController.pause", "player.stop",
                                    "onStateChange(paused)", clockStopped, "onProgress(3.5, 10)"));
    EXPECT_EQ(controller.mode(), PlaybackMode::paused);
    EXPECT_EQ(player.position, 3.5);
    EXPECT_FALSE(clockRunning());
}

TEST_F(MIDIPlayerControllerTest, PauseWhenNotPlayingIsIgnored) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        loadSong(10, from, 2);
        controller.pause();
        EXPECT_THAT(
            take(),
            ElementsAre("log Pause ignored because playback is not active | MIDIPlayerController.pause"));
        EXPECT_EQ(controller.mode(), from);
    }
}

TEST_F(MIDIPlayerControllerTest, StopReturnsToZeroFromEveryMode) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::playing, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        FakeMIDIFilePlayer& player = loadSong(10, from, 4);
        controller.stop();
        std::vector<std::string> expected{
            "log Stopping playback and returning to zero | MIDIPlayerController.stop", "player.stop",
            "player.setCurrentPosition(0)", "onStateChange(idle)"};
        if (from == PlaybackMode::playing) {
            expected.push_back(clockStopped);
        }
        expected.push_back("onProgress(0, 10)");
        EXPECT_THAT(take(), ElementsAreArray(expected));
        EXPECT_EQ(controller.mode(), PlaybackMode::idle);
        EXPECT_EQ(player.position, 0);
        EXPECT_FALSE(player.playing);
        EXPECT_FALSE(clockRunning());
    }
}

TEST_F(MIDIPlayerControllerTest, RtzMovesToZeroAndKeepsTheMode) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::playing, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        FakeMIDIFilePlayer& player = loadSong(10, from, 7);
        controller.rtz();
        EXPECT_THAT(take(), ElementsAre("log Returning playhead to zero | MIDIPlayerController.rtz",
                                        "player.setCurrentPosition(0)", "onProgress(0, 10)"));
        EXPECT_EQ(controller.mode(), from);
        EXPECT_EQ(player.playing, from == PlaybackMode::playing);
        EXPECT_EQ(clockRunning(), from == PlaybackMode::playing);
    }
}

TEST_F(MIDIPlayerControllerTest, SeekClampsToTheSongAndReportsOnce) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double requested;
        const char* text;
        double expected;
    };
    for (const Case& c : {Case{-3, "-3", 0}, Case{4.25, "4.25", 4.25}, Case{0.1, "0.1", 0.1},
                          Case{10, "10", 10}, Case{99, "99", 10}, Case{inf, "inf", 10},
                          Case{std::numeric_limits<double>::quiet_NaN(), "nan", 0}}) {
        SCOPED_TRACE(c.text);
        for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::playing, PlaybackMode::paused}) {
            SCOPED_TRACE(playbackModeName(from));
            FakeMIDIFilePlayer& player = loadSong(10, from, 2);
            controller.seek(c.requested);
            EXPECT_THAT(take(), ElementsAre("log Seeking to " + std::string(c.text) +
                                                " seconds | MIDIPlayerController.seek(to:)",
                                            "player.setCurrentPosition(" + num(c.expected) + ")",
                                            "onProgress(" + num(c.expected) + ", 10)"));
            EXPECT_EQ(player.position, c.expected);
            EXPECT_EQ(controller.mode(), from);
        }
    }
}

TEST_F(MIDIPlayerControllerTest, TogglePlayPauseNamesTheModeItLeaves) {
    loadSong(10, PlaybackMode::idle, 1);
    controller.togglePlayPause();
    EXPECT_THAT(take(), ElementsAre("log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
                                    "log Starting playback | MIDIPlayerController.play",
                                    "onStateChange(playing)", "player.play", clockStarted));
    controller.togglePlayPause();
    EXPECT_THAT(take(),
                ElementsAre("log Toggling playback from playing | MIDIPlayerController.togglePlayPause",
                            "log Pausing playback | MIDIPlayerController.pause", "player.stop",
                            "onStateChange(paused)", clockStopped, "onProgress(1, 10)"));
    controller.togglePlayPause();
    EXPECT_THAT(take(),
                ElementsAre("log Toggling playback from paused | MIDIPlayerController.togglePlayPause",
                            "log Starting playback | MIDIPlayerController.play", "onStateChange(playing)",
                            "player.play", clockStarted));
}

TEST_F(MIDIPlayerControllerTest, UnloadDropsThePlayerFromEveryMode) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::playing, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        loadSong(10, from, 5);
        controller.unload();
        std::vector<std::string> expected{"log Clearing MIDI playback data | MIDIPlayerController.unload"};
        if (from == PlaybackMode::playing) {
            expected.push_back(clockStopped);
        }
        expected.insert(expected.end(), {"player.stop", "player.destroyed", "onStateChange(idle)",
                                         "onLoaded(0)", "onProgress(0, 0)"});
        EXPECT_THAT(take(), ElementsAreArray(expected));
        EXPECT_FALSE(controller.hasLoadedSong());
        EXPECT_EQ(factory->current, nullptr);
        EXPECT_EQ(controller.duration(), 0);
        EXPECT_EQ(controller.position(), 0);
        EXPECT_EQ(controller.mode(), PlaybackMode::idle);
        EXPECT_FALSE(clockRunning());
    }
}

TEST_F(MIDIPlayerControllerTest, UnloadWithNothingLoadedStillReports) {
    controller.unload();
    controller.unload();
    const std::vector<std::string> once{"log Clearing MIDI playback data | MIDIPlayerController.unload",
                                        "onStateChange(idle)", "onLoaded(0)", "onProgress(0, 0)"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_THAT(take(), ElementsAreArray(twice));
}

TEST_F(MIDIPlayerControllerTest, TickReportsProgressOnlyWhileTheSongGoesOn) {
    FakeMIDIFilePlayer& player = loadSong(10, PlaybackMode::playing);
    player.position = 1.25;
    Access::tick(controller);
    EXPECT_THAT(take(), ElementsAre("onProgress(1.25, 10)"));

    // Still sounding at the very end (release tails): not finished yet.
    player.position = 10;
    Access::tick(controller);
    EXPECT_THAT(take(), ElementsAre("onProgress(10, 10)"));

    // The player stopped on its own before the end: the clock keeps reporting.
    player.position = 6;
    player.playing = false;
    Access::tick(controller);
    Access::tick(controller);
    EXPECT_THAT(take(), ElementsAre("onProgress(6, 10)", "onProgress(6, 10)"));
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);
    EXPECT_TRUE(clockRunning());
}

TEST_F(MIDIPlayerControllerTest, AfterTheSongPlaysOutTheNextTickReturnsToZeroAndIdle) {
    struct Case {
        double duration, endPosition;
    };
    for (const Case& c : {Case{10, 10}, Case{10, 9.98}, Case{0.01, 0}, Case{0, 0}}) {
        SCOPED_TRACE("duration " + num(c.duration) + ", end position " + num(c.endPosition));
        FakeMIDIFilePlayer& player = loadSong(c.duration, PlaybackMode::playing);
        player.position = c.endPosition;
        player.playing = false;
        Access::tick(controller);
        const std::string d = num(c.duration);
        EXPECT_THAT(
            take(),
            ElementsAre("onProgress(" + num(c.endPosition) + ", " + d + ")",
                        "log Playback reached end of file | MIDIPlayerController.finishPlaybackIfNeeded",
                        "player.setCurrentPosition(0)", "onStateChange(idle)", clockStopped,
                        "onProgress(0, " + d + ")"));
        EXPECT_EQ(controller.mode(), PlaybackMode::idle);
        EXPECT_EQ(player.position, 0);
        EXPECT_FALSE(clockRunning());
    }
}

TEST_F(MIDIPlayerControllerTest, TickOutsidePlayingNeverFinishes) {
    for (PlaybackMode from : {PlaybackMode::idle, PlaybackMode::paused}) {
        SCOPED_TRACE(playbackModeName(from));
        FakeMIDIFilePlayer& player = loadSong(10, from);
        player.playOut();
        Access::tick(controller);
        EXPECT_THAT(take(), ElementsAre("onProgress(10, 10)"));
        EXPECT_EQ(controller.mode(), from);
    }
}

// Random command sequences: the clock runs exactly while playing, and the last reported mode is the mode.
TEST_F(MIDIPlayerControllerTest, ClockRunsExactlyWhilePlaying) {
    std::mt19937 random(20240611);
    std::optional<PlaybackMode> reported;
    QObject::connect(&controller, &MIDIPlayerController::stateChange, &listener,
                     [&](PlaybackMode mode) { reported = mode; });
    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"load", [&] { (void)controller.load(someSMF); }},
        {"reload", [&] { (void)controller.reloadForPlayback(someSMF, controller.position() + 1); }},
        {"play", [&] { controller.play(); }},
        {"pause", [&] { controller.pause(); }},
        {"toggle", [&] { controller.togglePlayPause(); }},
        {"stop", [&] { controller.stop(); }},
        {"rtz", [&] { controller.rtz(); }},
        {"seek", [&] { controller.seek(std::uniform_real_distribution<double>(-2, 12)(random)); }},
        {"unload", [&] { controller.unload(); }},
        {"tick", [&] { Access::tick(controller); }},
        {"advance",
         [&] {
             if (factory->current) {
                 factory->current->position += 3;
             }
         }},
        {"play out",
         [&] {
             if (factory->current) {
                 factory->current->playOut();
             }
         }},
    };
    std::string trail;
    for (int step = 0; step < 2000; ++step) {
        const auto& [name, command] = commands[random() % commands.size()];
        trail = trail.substr(trail.size() > 200 ? trail.size() - 200 : 0) + name + "; ";
        command();
        SCOPED_TRACE(trail);
        ASSERT_EQ(clockRunning(), controller.mode() == PlaybackMode::playing);
        if (reported) {
            ASSERT_EQ(*reported, controller.mode());
        }
        ASSERT_GE(controller.position(), 0);
        if (factory->current && controller.mode() != PlaybackMode::playing) {
            ASSERT_FALSE(factory->current->playing);
        }
    }
    journal.clear();
}

// Runs the event loop until done() holds or two seconds pass.
bool runEventLoopUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

TEST_F(MIDIPlayerControllerTest, TheRealClockDrivesProgressAndFindsTheEnd) {
    FakeMIDIFilePlayer& player = loadSong(10, PlaybackMode::idle);
    int reports = 0;
    QObject::connect(&controller, &MIDIPlayerController::progress, &listener, [&] {
        if (++reports == 2) {
            player.playOut();
        }
    });
    controller.play();
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.mode() == PlaybackMode::idle; }));
    EXPECT_EQ(reports, 3); // two ticks, the second at the end, then (0, duration)
    EXPECT_EQ(player.position, 0);
    EXPECT_FALSE(clockRunning());
    EXPECT_THAT(journal,
                ::testing::Contains(
                    "log Playback reached end of file | MIDIPlayerController.finishPlaybackIfNeeded"));
    journal.clear();
}

} // namespace
} // namespace parvel
