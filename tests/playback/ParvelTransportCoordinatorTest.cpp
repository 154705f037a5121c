#include "playback/ParvelTransportCoordinator.h"

#include "FakeMIDIFilePlayer.h"
#include "FakeTransportDisplay.h"
#include "MIDIPlayerControllerTestAccess.h"
#include "PlaybackTestSupport.h"
#include "midi/MIDILoudnessProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::FakeMIDIFilePlayer;
using testing::FakeMIDIFilePlayerFactory;
using testing::FakeTransportDisplay;
using ::testing::IsEmpty;
using ::testing::Not;
using Access = MIDIPlayerControllerTestAccess;

const Bytes song = testing::drumAndPianoSMF();
const std::string size = std::to_string(song.size());
const std::string prepareLabel = " | ParvelTransportCoordinator.prepareSelectedPlaybackData";
const std::string modeLabel = " | ParvelTransportCoordinator.updatePlaybackMode";
const std::string loadLabel = " | MIDIPlayerController.load(data:position:modeAfterLoad:)";

std::string modeLine(std::string_view mode) {
    return "log Playback state changed to " + std::string(mode) + modeLabel;
}

class ParvelTransportCoordinatorTest : public ::testing::Test {
protected:
    ParvelTransportCoordinatorTest() { coordinator->wirePlayer(); }

    // What the file-loading flow does with a loaded song; the journal is emptied.
    FakeMIDIFilePlayer& loadSong(double duration = 10) {
        state.replaceLoadedMIDI(song);
        factory->nextDuration = duration;
        EXPECT_TRUE(controller.load(song).hasValue());
        journal.clear();
        return *factory->current;
    }

    std::vector<std::string> take() { return std::exchange(journal, {}); }
    long count(const std::string& entry) const { return std::count(journal.begin(), journal.end(), entry); }

    std::vector<std::string> journal;
    testing::LogCapture log{journal};
    std::shared_ptr<FakeMIDIFilePlayerFactory> factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    MIDIPlayerController controller{factory};
    ParvelPlaybackState state;
    FakeTransportDisplay display{journal};
    std::optional<ParvelTransportCoordinator> coordinator{std::in_place, controller, state, display};
};

TEST_F(ParvelTransportCoordinatorTest, WiredPlayerReportsALoadToTheDisplay) {
    EXPECT_THAT(take(), ElementsAre("log Connecting MIDI player callbacks to the interface | "
                                    "ParvelTransportCoordinator.wirePlayer"));
    factory->nextDuration = 12.5;
    ASSERT_TRUE(controller.load(song).hasValue());

    EXPECT_THAT(
        take(),
        ElementsAre("log Loading MIDI playback data | MIDIPlayerController.load(data:)",
                    "log Resetting the player before load" + loadLabel,
                    "factory.makePlayer(" + size + " bytes)", "player.prepareToPlay",
                    "player.setCurrentPosition(0)", modeLine("idle"), "display.playPause Play",
                    "display.activity off", "display.loudness enabled",
                    "log Loaded MIDI duration 00:00:12.50 | ParvelTransportCoordinator.player.onLoaded",
                    "display.timelineDuration(12.5)", "display.counter 00:00:00.00",
                    "display.progress PROGRESS 00:00:00.00", "display.timeline(0, 12.5)",
                    "display.trackBars(0)", "log Player loaded; duration 12.5" + loadLabel));
}

TEST_F(ParvelTransportCoordinatorTest, ModeSetsPlayPauseTitleActivityAndLoudnessButton) {
    loadSong();
    struct Case {
        const char* action;
        std::function<void()> run;
        PlaybackMode mode;
        const char* title;
        bool animating, loudnessEnabled;
    };
    const Case cases[] = {
        {"play", [&] { coordinator->playPause(); }, PlaybackMode::playing, "Pause", true, false},
        {"pause", [&] { coordinator->playPause(); }, PlaybackMode::paused, "Resume", false, true},
        {"resume", [&] { coordinator->playPause(); }, PlaybackMode::playing, "Pause", true, false},
        {"stop", [&] { coordinator->stop(); }, PlaybackMode::idle, "Play", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        c.run();
        EXPECT_EQ(controller.mode(), c.mode);
        EXPECT_EQ(display.playPauseTitle, c.title);
        EXPECT_EQ(display.activityAnimating, c.animating);
        EXPECT_EQ(display.loudnessEnabled, c.loudnessEnabled);
        EXPECT_THAT(journal, Contains(modeLine(playbackModeName(c.mode))));
        journal.clear();
    }
}

TEST_F(ParvelTransportCoordinatorTest, PlayFromIdlePreparesTheDataThenToggles) {
    loadSong();
    coordinator->playPause();
    EXPECT_THAT(take(),
                ElementsAre("log User Action: Clicked Play/Pause button or menu item | "
                            "ParvelTransportCoordinator.playPause",
                            "log Preparing selected playback data" + prepareLabel,
                            "log Playback data already matches Loudness setting" + prepareLabel,
                            "log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
                            "log Starting playback | MIDIPlayerController.play", modeLine("playing"),
                            "display.playPause Pause", "display.activity on", "display.loudness disabled",
                            "player.play", "log Starting playback timer | MIDIPlayerController.startTimer"));
}

TEST_F(ParvelTransportCoordinatorTest, PauseWhilePlayingOnlyToggles) {
    FakeMIDIFilePlayer& player = loadSong();
    coordinator->playPause();
    player.position = 3;
    journal.clear();

    coordinator->playPause();
    EXPECT_THAT(journal, Not(Contains("log Preparing selected playback data" + prepareLabel)));
    EXPECT_THAT(journal,
                Contains("log Toggling playback from playing | MIDIPlayerController.togglePlayPause"));
    EXPECT_EQ(controller.mode(), PlaybackMode::paused);
    EXPECT_EQ(display.counter, "00:00:03.00");
}

TEST_F(ParvelTransportCoordinatorTest, PlayWithNothingLoadedIsIgnoredWithBothLines) {
    journal.clear();
    coordinator->playPause();
    EXPECT_THAT(take(),
                ElementsAre("log User Action: Clicked Play/Pause button or menu item | "
                            "ParvelTransportCoordinator.playPause",
                            "log Preparing selected playback data" + prepareLabel,
                            "log No MIDI data is loaded for ParvelTransportCoordinator."
                            "prepareSelectedPlaybackData | ParvelPlaybackState.selectedSnapshot",
                            "log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
                            "log Play ignored because no MIDI file is loaded | MIDIPlayerController.play"));
}

TEST_F(ParvelTransportCoordinatorTest, LoudnessSwitchTextsAndNoReload) {
    loadSong();
    coordinator->toggleLoudness();
    EXPECT_THAT(take(),
                ElementsAre("display.loudness Loudness On", "display.status Loudness On",
                            "log User Action: Enabled Loudness | ParvelTransportCoordinator.toggleLoudness"));
    EXPECT_TRUE(state.loudnessEnabled());

    coordinator->toggleLoudness();
    EXPECT_THAT(
        take(),
        ElementsAre("display.loudness Loudness", "display.status Loaded",
                    "log User Action: Disabled Loudness | ParvelTransportCoordinator.toggleLoudness"));
    EXPECT_FALSE(state.loudnessEnabled());
    EXPECT_EQ(factory->received.size(), 1u);
}

TEST_F(ParvelTransportCoordinatorTest, UpdateLoudnessButtonFollowsTheSwitch) {
    state.setLoudnessEnabled(true);
    coordinator->updateLoudnessButton();
    EXPECT_EQ(display.loudnessTitle, "Loudness On");
    state.replaceLoadedMIDI(song); // a new load turns the switch off
    coordinator->updateLoudnessButton();
    EXPECT_EQ(display.loudnessTitle, "Loudness");
}

TEST_F(ParvelTransportCoordinatorTest, LoudnessTurnedOnWhilePausedReloadsTheLoudVariantOnceAtThePosition) {
    FakeMIDIFilePlayer* player = &loadSong();
    coordinator->playPause();
    player->position = 4.25;
    coordinator->playPause();
    ASSERT_EQ(controller.mode(), PlaybackMode::paused);
    coordinator->toggleLoudness();
    journal.clear();

    coordinator->playPause();
    const Bytes loud = MIDILoudnessProcessor::boostedDrumsAndBass(song);
    ASSERT_NE(loud, song);
    const MIDI2ClipBuildSummary summary = MIDI2ClipBuilder::summary(MIDI2ClipBuilder::build(loud));
    ASSERT_TRUE(summary.isPlayableCompanion());
    const std::string companionLine =
        "log MIDI 2.0 companion ready; bytes " + std::to_string(summary.byteCount) + "; UMP words " +
        std::to_string(summary.umpWordCount) + "; channel voice words " +
        std::to_string(summary.channelVoiceWordCount) + " | ParvelPlaybackState.prepareMIDI2ClipCompanion";
    ASSERT_EQ(factory->received.size(), 2u);
    EXPECT_EQ(factory->received[1], loud);
    player = factory->current;
    EXPECT_THAT(
        take(),
        ElementsAre(
            "log User Action: Clicked Play/Pause button or menu item | "
            "ParvelTransportCoordinator.playPause",
            "log Preparing selected playback data" + prepareLabel,
            "log Generating loudness-processed MIDI data for "
            "ParvelTransportCoordinator.prepareSelectedPlaybackData | ParvelPlaybackState.selectedSnapshot",
            "log Reloading MIDI playback data at current position | "
            "MIDIPlayerController.reloadForPlayback(data:position:)",
            "log Resetting the player before load" + loadLabel, "player.stop",
            "factory.makePlayer(" + std::to_string(loud.size()) + " bytes)", "player.destroyed",
            "player.prepareToPlay", "player.setCurrentPosition(4.25)", modeLine("idle"),
            "display.playPause Play", "display.activity off", "display.loudness enabled",
            "log Loaded MIDI duration 00:00:10.00 | ParvelTransportCoordinator.player.onLoaded",
            "display.timelineDuration(10)", "display.counter 00:00:04.25",
            "display.progress PROGRESS 00:00:04.25", "display.timeline(4.25, 10)", "display.trackBars(0.425)",
            "log Player loaded; duration 10" + loadLabel,
            "log Playback snapshot is now loud | ParvelPlaybackState.markPlaybackLoaded",
            "log Generating MIDI 2.0 clip companion for "
            "ParvelTransportCoordinator.prepareSelectedPlaybackData | "
            "ParvelPlaybackState.prepareMIDI2ClipCompanion",
            companionLine, "display.status Loudness On",
            "log Reloaded playback data at 00:00:04.25" + prepareLabel,
            "log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
            "log Starting playback | MIDIPlayerController.play", modeLine("playing"),
            "display.playPause Pause", "display.activity on", "display.loudness disabled", "player.play",
            "log Starting playback timer | MIDIPlayerController.startTimer"));
    EXPECT_TRUE(state.loadedPlaybackIsLoud());
    EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), true);
    EXPECT_EQ(player->position, 4.25);
    EXPECT_TRUE(player->playing);
    EXPECT_EQ(display.status, "Loudness On");

    // Pause and play again with the switch unchanged: no second reload, no second rewrite.
    coordinator->playPause();
    coordinator->playPause();
    EXPECT_EQ(count("log Playback data already matches Loudness setting" + prepareLabel), 1);
    EXPECT_THAT(journal, Not(Contains(::testing::StartsWith("factory.makePlayer"))));
    EXPECT_THAT(journal, Not(Contains(::testing::StartsWith("log Generating loudness-processed"))));
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);
}

TEST_F(ParvelTransportCoordinatorTest, SwitchingBackToTheOriginalReloadsItAtThePosition) {
    FakeMIDIFilePlayer* player = &loadSong();
    coordinator->toggleLoudness();
    coordinator->playPause(); // loud from 0
    player = factory->current;
    player->position = 6;
    coordinator->stop();
    player->position = 2; // stop returned to zero; a seek moved it on
    coordinator->toggleLoudness();
    journal.clear();

    coordinator->playPause();
    ASSERT_EQ(factory->received.size(), 3u);
    EXPECT_EQ(factory->received[2], song);
    EXPECT_THAT(journal, Contains("player.setCurrentPosition(2)"));
    EXPECT_THAT(journal,
                Contains("log Playback snapshot is now original | ParvelPlaybackState.markPlaybackLoaded"));
    EXPECT_THAT(journal, Contains("display.status Loaded"));
    EXPECT_THAT(journal, Contains("log Reloaded playback data at 00:00:02.00" + prepareLabel));
    EXPECT_FALSE(state.loadedPlaybackIsLoud());
    EXPECT_EQ(factory->current->position, 2);
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);
}

TEST_F(ParvelTransportCoordinatorTest, FailedReloadShowsPlaybackErrorBeepsAndPlaysThePreviousData) {
    FakeMIDIFilePlayer& player = loadSong();
    player.position = 1.5;
    coordinator->toggleLoudness();
    journal.clear();
    factory->nextError = MIDIFilePlayerError{"The synthesizer refused the data."};

    coordinator->playPause();
    EXPECT_THAT(
        take(),
        ElementsAre("log User Action: Clicked Play/Pause button or menu item | "
                    "ParvelTransportCoordinator.playPause",
                    "log Preparing selected playback data" + prepareLabel,
                    "log Generating loudness-processed MIDI data for "
                    "ParvelTransportCoordinator.prepareSelectedPlaybackData | "
                    "ParvelPlaybackState.selectedSnapshot",
                    "log Reloading MIDI playback data at current position | "
                    "MIDIPlayerController.reloadForPlayback(data:position:)",
                    "log Resetting the player before load" + loadLabel, "player.stop",
                    "factory.makePlayer(" + std::to_string(state.loudMIDIData()->size()) + " bytes)",
                    "log Error: The synthesizer refused the data." + prepareLabel,
                    "log Could not prepare MIDI playback: The synthesizer refused the data." + prepareLabel,
                    "display.status Playback Error", "display.alert",
                    "log Toggling playback from idle | MIDIPlayerController.togglePlayPause",
                    "log Starting playback | MIDIPlayerController.play", modeLine("playing"),
                    "display.playPause Pause", "display.activity on", "display.loudness disabled",
                    "player.play", "log Starting playback timer | MIDIPlayerController.startTimer"));
    EXPECT_EQ(factory->current, &player);
    EXPECT_EQ(player.position, 1.5);
    EXPECT_FALSE(state.loadedPlaybackIsLoud());
    EXPECT_EQ(display.alerts, 1);
}

TEST_F(ParvelTransportCoordinatorTest, StopAndRtzLogTheClickAndReportTheProgress) {
    FakeMIDIFilePlayer& player = loadSong(8);
    coordinator->playPause();
    player.position = 5;
    journal.clear();

    coordinator->rtz();
    EXPECT_THAT(
        take(),
        ElementsAre("log User Action: Clicked RTZ button or menu item | ParvelTransportCoordinator.rtz",
                    "log Returning playhead to zero | MIDIPlayerController.rtz",
                    "player.setCurrentPosition(0)", "display.counter 00:00:00.00",
                    "display.progress PROGRESS 00:00:00.00", "display.timeline(0, 8)",
                    "display.trackBars(0)"));
    EXPECT_EQ(controller.mode(), PlaybackMode::playing);

    player.position = 2;
    coordinator->stop();
    EXPECT_THAT(
        take(),
        ElementsAre("log User Action: Clicked Stop button or menu item | ParvelTransportCoordinator.stop",
                    "log Stopping playback and returning to zero | MIDIPlayerController.stop", "player.stop",
                    "player.setCurrentPosition(0)", modeLine("idle"), "display.playPause Play",
                    "display.activity off", "display.loudness enabled",
                    "log Stopping playback timer | MIDIPlayerController.stopTimer",
                    "display.counter 00:00:00.00", "display.progress PROGRESS 00:00:00.00",
                    "display.timeline(0, 8)", "display.trackBars(0)"));
}

TEST_F(ParvelTransportCoordinatorTest, ProgressReachesCounterProgressTimelineAndTrackBarsWithoutLogging) {
    FakeMIDIFilePlayer& player = loadSong(200);
    coordinator->playPause();
    journal.clear();
    struct Case {
        double position;
        const char* time;
        double fraction;
    };
    for (const Case& c : {Case{2.5, "00:00:02.50", 0.0125}, Case{61.234, "00:01:01.23", 0.30617},
                          Case{150, "00:02:30.00", 0.75}}) {
        SCOPED_TRACE(c.time);
        player.position = c.position;
        Access::tick(controller);
        EXPECT_THAT(take(), ElementsAre("display.counter " + std::string(c.time),
                                        "display.progress PROGRESS " + std::string(c.time),
                                        "display.timeline(" + testing::num(c.position) + ", 200)",
                                        "display.trackBars(" + testing::num(c.position / 200) + ")"));
        EXPECT_DOUBLE_EQ(display.trackBarsProgress, c.fraction);
    }
}

TEST_F(ParvelTransportCoordinatorTest, ZeroDurationGivesTheTrackBarsNoProgress) {
    loadSong(0);
    emit controller.progress(3, 0);
    EXPECT_EQ(display.trackBarsProgress, 0);
    EXPECT_EQ(display.counter, "00:00:03.00");
    EXPECT_EQ(display.timelineDuration, 0);
}

TEST_F(ParvelTransportCoordinatorTest, EndOfSongReturnsTheDisplayToZeroAndPlay) {
    FakeMIDIFilePlayer& player = loadSong(10);
    coordinator->playPause();
    player.playOut();
    journal.clear();

    Access::tick(controller);
    EXPECT_THAT(take(),
                ElementsAre("display.counter 00:00:10.00", "display.progress PROGRESS 00:00:10.00",
                            "display.timeline(10, 10)", "display.trackBars(1)",
                            "log Playback reached end of file | MIDIPlayerController.finishPlaybackIfNeeded",
                            "player.setCurrentPosition(0)", modeLine("idle"), "display.playPause Play",
                            "display.activity off", "display.loudness enabled",
                            "log Stopping playback timer | MIDIPlayerController.stopTimer",
                            "display.counter 00:00:00.00", "display.progress PROGRESS 00:00:00.00",
                            "display.timeline(0, 10)", "display.trackBars(0)"));
    EXPECT_EQ(controller.mode(), PlaybackMode::idle);
}

TEST_F(ParvelTransportCoordinatorTest, CallbacksDoNothingOnceTheCoordinatorIsGone) {
    loadSong();
    coordinator.reset();
    factory->nextDuration = 4;
    ASSERT_TRUE(controller.load(song).hasValue());
    controller.play();
    controller.unload();

    std::vector<std::string> displayed;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(displayed), [](const std::string& entry) {
        return entry.starts_with("display.") ||
               entry.find("ParvelTransportCoordinator.update") != std::string::npos;
    });
    EXPECT_THAT(displayed, IsEmpty());
    // The loaded line is written all the same.
    EXPECT_EQ(count("log Loaded MIDI duration 00:00:04.00 | ParvelTransportCoordinator.player.onLoaded"), 1);
    EXPECT_EQ(count("log Loaded MIDI duration 00:00:00.00 | ParvelTransportCoordinator.player.onLoaded"), 1);
}

TEST_F(ParvelTransportCoordinatorTest, ALoudVariantThatArrivesOnceTheCoordinatorIsGoneIsDropped) {
    std::vector<ParvelTransportCoordinator::LoudVariantReady> ready;
    coordinator->setLoudVariantMaker(
        [&ready](SharedBytes, ParvelTransportCoordinator::LoudVariantReady done) {
            ready.push_back(std::move(done));
        },
        0);
    loadSong();
    coordinator->toggleLoudness();
    ASSERT_EQ(ready.size(), 1u);
    coordinator.reset();
    journal.clear();

    ready[0](ParvelLoudVariant::make(song));
    EXPECT_FALSE(state.hasPreparedLoudVariant());
    EXPECT_THAT(journal, IsEmpty());
}

// A song paused at 4.25 with the switch just turned on; with `workerLimit`, the loud variant is made by
// jobs the test finishes by hand.
struct LoudRig {
    explicit LoudRig(std::optional<std::size_t> workerLimit) {
        coordinator.wirePlayer();
        if (workerLimit) {
            coordinator.setLoudVariantMaker(
                [this](SharedBytes original, ParvelTransportCoordinator::LoudVariantReady ready) {
                    jobs.push_back({std::move(original), std::move(ready)});
                },
                *workerLimit);
        }
        state.replaceLoadedMIDI(song);
        factory->nextDuration = 10;
        EXPECT_TRUE(controller.load(song).hasValue());
        coordinator.playPause();
        factory->current->position = 4.25;
        coordinator.playPause();
        coordinator.toggleLoudness();
        journal.clear();
    }

    std::vector<std::string> take() { return std::exchange(journal, {}); }

    struct Job {
        SharedBytes original;
        ParvelTransportCoordinator::LoudVariantReady ready;
    };
    std::vector<std::string> journal;
    testing::LogCapture log{journal};
    std::shared_ptr<FakeMIDIFilePlayerFactory> factory = std::make_shared<FakeMIDIFilePlayerFactory>(journal);
    MIDIPlayerController controller{factory};
    ParvelPlaybackState state;
    FakeTransportDisplay display{journal};
    ParvelTransportCoordinator coordinator{controller, state, display};
    std::vector<Job> jobs;
};

// The worker's variant, told apart from one made on the spot by a drum velocity of 126 instead of 127.
ParvelLoudVariant markedLoudVariant() {
    ParvelLoudVariant variant = ParvelLoudVariant::make(song);
    EXPECT_EQ(variant.data[25], 127);
    variant.data[25] = 126;
    return variant;
}

const std::string playPauseClick =
    "log User Action: Clicked Play/Pause button or menu item | ParvelTransportCoordinator.playPause";
const std::string cancelLine =
    "log Cancelled waiting for loudness-processed MIDI data | ParvelTransportCoordinator.playPause";
// What a play that has to wait for the worker shows at once.
const std::vector<std::string> waitJournal = {
    playPauseClick,
    "log Waiting for loudness-processed MIDI data before playback | ParvelTransportCoordinator.playPause",
    "display.activity on", "display.status Preparing"};

std::vector<std::string> playJournalMadeOnTheSpot() {
    LoudRig rig(std::nullopt);
    rig.coordinator.playPause();
    return rig.take();
}

TEST(ParvelTransportCoordinatorWorkerTest, TheWorkersVariantIsUsedOnceWithTheLinesOfMakingItOnTheSpot) {
    const std::vector<std::string> expected = playJournalMadeOnTheSpot();
    ASSERT_THAT(expected, Contains(::testing::StartsWith("log Generating loudness-processed MIDI data")));
    for (const bool readyBeforePlay : {true, false}) {
        SCOPED_TRACE(readyBeforePlay ? "ready before play" : "play waits");
        LoudRig rig(0);
        ASSERT_EQ(rig.jobs.size(), 1u);
        EXPECT_EQ(*rig.jobs[0].original, song);
        // The worker shares the loaded bytes: switching makes no copy of the song.
        EXPECT_EQ(rig.jobs[0].original, rig.state.originalMIDIData());
        if (readyBeforePlay) {
            rig.jobs[0].ready(markedLoudVariant());
            EXPECT_THAT(rig.take(), IsEmpty());
            rig.coordinator.playPause();
        } else {
            rig.coordinator.playPause();
            EXPECT_EQ(rig.take(), waitJournal);
            EXPECT_TRUE(rig.coordinator.isPlayWaiting());
            EXPECT_EQ(rig.controller.mode(), PlaybackMode::paused);
            rig.journal.push_back(playPauseClick);
            rig.jobs[0].ready(markedLoudVariant());
        }
        EXPECT_EQ(rig.take(), expected);
        EXPECT_FALSE(rig.coordinator.isPlayWaiting());
        EXPECT_EQ(rig.controller.mode(), PlaybackMode::playing);
        EXPECT_EQ(rig.factory->current->position, 4.25);
        ASSERT_TRUE(rig.state.loudMIDIData());
        EXPECT_EQ(*rig.state.loudMIDIData(), markedLoudVariant().data);
        EXPECT_EQ(rig.factory->received.back(), markedLoudVariant().data);
        EXPECT_EQ(rig.state.midi2ClipCompanionData(), markedLoudVariant().companion);
        EXPECT_EQ(rig.jobs.size(), 1u);

        // Pausing and turning the switch off and on again makes nothing new.
        rig.coordinator.playPause();
        rig.coordinator.toggleLoudness();
        rig.coordinator.toggleLoudness();
        EXPECT_EQ(rig.jobs.size(), 1u);
    }
}

// While a play waits, the lights run and the status says so; a second Play/Pause, a Stop or a flip of the
// switch ends the wait, and the variant that arrives later is kept for the next play.
TEST(ParvelTransportCoordinatorWorkerTest, AWaitingPlayShowsItselfUntilASecondPressAStopOrTheSwitchEndsIt) {
    const std::vector<std::string> cancelled = {cancelLine, "display.activity off",
                                                "display.status Loudness On"};
    struct Case {
        const char* name;
        std::function<void(LoudRig&)> end;
        std::string firstLine; // before the cancel
        std::string status;
        PlaybackMode mode;
    };
    const Case cases[] = {
        {"second press", [](LoudRig& rig) { rig.coordinator.playPause(); }, playPauseClick, "Loudness On",
         PlaybackMode::paused},
        {"stop", [](LoudRig& rig) { rig.coordinator.stop(); },
         "log User Action: Clicked Stop button or menu item | ParvelTransportCoordinator.stop", "Loudness On",
         PlaybackMode::idle},
        {"switch off", [](LoudRig& rig) { rig.coordinator.toggleLoudness(); }, "", "Loaded",
         PlaybackMode::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoudRig rig(0);
        rig.coordinator.playPause();
        EXPECT_TRUE(rig.display.activityAnimating);
        EXPECT_EQ(rig.display.status, "Preparing");
        EXPECT_EQ(rig.coordinator.playbackStatusText("Loaded MIDI 2.0"), "Preparing");
        rig.take();

        c.end(rig);
        std::vector<std::string> journal = rig.take();
        if (!c.firstLine.empty()) {
            ASSERT_FALSE(journal.empty());
            EXPECT_EQ(journal.front(), c.firstLine);
            journal.erase(journal.begin());
        }
        journal.resize(std::min(journal.size(), cancelled.size()));
        EXPECT_EQ(journal, cancelled);
        EXPECT_FALSE(rig.coordinator.isPlayWaiting());
        EXPECT_FALSE(rig.display.activityAnimating);
        EXPECT_EQ(rig.display.status, c.status);
        EXPECT_EQ(rig.controller.mode(), c.mode);
    }

    // After a second press the variant still arrives, plays nothing, and the next press plays it at once.
    LoudRig rig(0);
    rig.coordinator.playPause();
    rig.coordinator.playPause();
    rig.take();
    rig.jobs[0].ready(markedLoudVariant());
    EXPECT_THAT(rig.take(), IsEmpty());
    EXPECT_EQ(rig.controller.mode(), PlaybackMode::paused);
    rig.coordinator.playPause();
    EXPECT_EQ(rig.controller.mode(), PlaybackMode::playing);
    EXPECT_EQ(rig.factory->received.back(), markedLoudVariant().data);
    EXPECT_EQ(rig.display.status, "Loudness On");
    EXPECT_TRUE(rig.display.activityAnimating);
}

TEST(ParvelTransportCoordinatorWorkerTest, AStaleVariantChangesNothingAndTheWaitingPlayIsDropped) {
    const Bytes other = MIDILoudnessProcessor::boostedDrumsAndBass(song);
    struct Case {
        const char* name;
        std::function<void(LoudRig&)> supersede;
    };
    const Case cases[] = {
        {"song replaced", [&](LoudRig& rig) { rig.state.replaceLoadedMIDI(other); }},
        {"cleared", [](LoudRig& rig) { rig.state.reset(); }},
        {"switch flipped back", [](LoudRig& rig) { rig.coordinator.toggleLoudness(); }},
        {"switch off and on again",
         [](LoudRig& rig) {
             rig.coordinator.toggleLoudness();
             rig.coordinator.toggleLoudness();
         }},
        {"stopped", [](LoudRig& rig) { rig.coordinator.stop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoudRig rig(0);
        rig.coordinator.playPause();
        c.supersede(rig);
        EXPECT_FALSE(rig.coordinator.isPlayWaiting());
        const bool loudness = rig.state.loudnessEnabled();
        const auto status = rig.display.status;
        rig.take();

        rig.jobs[0].ready(markedLoudVariant());
        EXPECT_THAT(rig.take(), IsEmpty());
        EXPECT_NE(rig.controller.mode(), PlaybackMode::playing);
        EXPECT_EQ(rig.state.loudnessEnabled(), loudness);
        EXPECT_EQ(rig.display.status, status);
        if (c.name != std::string_view("stopped")) {
            EXPECT_FALSE(rig.state.hasPreparedLoudVariant());
        }
        EXPECT_FALSE(rig.state.loudMIDIData());
        // A job started since then still counts, but plays nothing by itself.
        for (std::size_t job = 1; job < rig.jobs.size(); ++job) {
            rig.jobs[job].ready(ParvelLoudVariant::make(*rig.jobs[job].original));
            EXPECT_TRUE(rig.state.hasPreparedLoudVariant());
        }
        EXPECT_THAT(rig.take(), IsEmpty());
    }
}

TEST(ParvelTransportCoordinatorWorkerTest,
     PlayBeforeTheVariantIsReadyMakesItOnTheSpotForASmallSongOrAFailedJob) {
    const std::vector<std::string> expected = playJournalMadeOnTheSpot();
    for (const bool failedJob : {false, true}) {
        SCOPED_TRACE(failedJob ? "failed job" : "small song");
        LoudRig rig(failedJob ? 0 : song.size() + 1);
        if (failedJob) {
            rig.coordinator.playPause();
            EXPECT_EQ(rig.take(), waitJournal);
            rig.journal.push_back(playPauseClick);
            rig.jobs[0].ready(std::nullopt);
        } else {
            rig.coordinator.playPause();
            EXPECT_EQ(rig.journal, expected);
            rig.jobs[0].ready(markedLoudVariant()); // too late: changes nothing
        }
        EXPECT_EQ(rig.take(), expected);
        EXPECT_EQ(rig.controller.mode(), PlaybackMode::playing);
        ASSERT_TRUE(rig.state.loudMIDIData());
        EXPECT_EQ(*rig.state.loudMIDIData(), MIDILoudnessProcessor::boostedDrumsAndBass(song));
        EXPECT_FALSE(rig.state.hasPreparedLoudVariant());
    }
}

} // namespace
} // namespace parvel
