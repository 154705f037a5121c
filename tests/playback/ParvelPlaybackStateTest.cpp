#include "playback/ParvelPlaybackState.h"

#include "PlaybackTestSupport.h"
#include "midi/MIDILoudnessProcessor.h"
#include "midi2/MIDI2ClipBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string transport = "ParvelTransportCoordinator.prepareSelectedPlaybackData";
const std::string loadFlow = "MainViewController.load(url:)";

// What a snapshot holds, to compare with expected bytes.
struct Content {
    Bytes data;
    bool isLoud = false;
    friend bool operator==(const Content&, const Content&) = default;
};

std::optional<Content> contentOf(const std::optional<ParvelPlaybackSnapshot>& snapshot) {
    if (!snapshot || !snapshot->data) {
        return std::nullopt;
    }
    return Content{*snapshot->data, snapshot->isLoud};
}

std::optional<Bytes> bytesOf(const SharedBytes& bytes) {
    return bytes ? std::optional<Bytes>(*bytes) : std::nullopt;
}

class ParvelPlaybackStateTest : public ::testing::Test {
protected:
    std::vector<std::string> take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;
    testing::LogCapture log{lines};
    ParvelPlaybackState state;
    const Bytes original = testing::drumAndPianoSMF();
    // Stands in for a clip file's own bytes: anything the importer accepted.
    const Bytes importedClip = {'S', 'M', 'F', '2', 'C', 'L', 'I', 'P', 0x20, 0x90, 0x3C, 0x64};
};

TEST_F(ParvelPlaybackStateTest, StartsEmptyAndAnswersNoSnapshot) {
    EXPECT_FALSE(state.originalMIDIData());
    EXPECT_FALSE(state.loudnessEnabled());
    EXPECT_FALSE(state.loadedMIDI2ClipIsLoud());

    EXPECT_EQ(state.selectedSnapshot(transport), std::nullopt);
    EXPECT_THAT(take(), ElementsAre("log No MIDI data is loaded for " + transport +
                                    " | ParvelPlaybackState.selectedSnapshot"));
    state.setLoudnessEnabled(true);
    EXPECT_EQ(state.selectedSnapshot("X"), std::nullopt);
    EXPECT_THAT(take(),
                ElementsAre("log No MIDI data is loaded for X | ParvelPlaybackState.selectedSnapshot"));
}

TEST_F(ParvelPlaybackStateTest, LoudnessOffSelectsTheOriginalSilently) {
    state.replaceLoadedMIDI(original);
    EXPECT_THAT(
        take(),
        ElementsAre("log Replacing loaded playback snapshot | ParvelPlaybackState.replaceLoadedMIDI"));
    const auto snapshot = state.selectedSnapshot(transport);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(contentOf(snapshot), (Content{original, false}));
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_TRUE(state.playbackDataAlreadyLoaded(*snapshot));
}

TEST_F(ParvelPlaybackStateTest, LoudVariantIsMadeOnceAndReused) {
    state.replaceLoadedMIDI(original);
    state.setLoudnessEnabled(true);
    take();

    const Bytes expectedLoud = MIDILoudnessProcessor::boostedDrumsAndBass(original);
    ASSERT_NE(expectedLoud, original); // the drum velocity is raised
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        const auto snapshot = state.selectedSnapshot(transport);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(contentOf(snapshot), (Content{expectedLoud, true}));
    }
    EXPECT_THAT(take(), ElementsAre("log Generating loudness-processed MIDI data for " + transport +
                                    " | ParvelPlaybackState.selectedSnapshot"));
    EXPECT_EQ(bytesOf(state.loudMIDIData()), expectedLoud);
    EXPECT_EQ(bytesOf(state.originalMIDIData()), original);

    // Switching back answers the untouched original.
    state.setLoudnessEnabled(false);
    EXPECT_EQ(contentOf(state.selectedSnapshot(transport)), (Content{original, false}));
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(ParvelPlaybackStateTest, ReplaceAndResetDropEverythingOfTheOldSong) {
    for (const bool viaReset : {false, true}) {
        SCOPED_TRACE(viaReset ? "reset" : "replaceLoadedMIDI");
        state.replaceLoadedMIDI(original);
        state.cacheImportedMIDI2ClipCompanion(importedClip);
        state.setLoudnessEnabled(true);
        const auto loud = state.selectedSnapshot(transport);
        ASSERT_TRUE(loud);
        state.markPlaybackLoaded(*loud);
        take();

        Bytes next = original;
        next.back() = 0x00; // any other song
        if (viaReset) {
            state.reset();
            EXPECT_THAT(take(),
                        ElementsAre("log Clearing loaded playback snapshot | ParvelPlaybackState.reset"));
            EXPECT_FALSE(state.originalMIDIData());
        } else {
            state.replaceLoadedMIDI(next);
            EXPECT_THAT(
                take(),
                ElementsAre(
                    "log Replacing loaded playback snapshot | ParvelPlaybackState.replaceLoadedMIDI"));
            EXPECT_EQ(bytesOf(state.originalMIDIData()), next);
        }
        EXPECT_FALSE(state.loudnessEnabled());
        EXPECT_FALSE(state.loudMIDIData());
        EXPECT_FALSE(state.midi2ClipCompanionData());
        EXPECT_FALSE(state.loadedPlaybackIsLoud());
        EXPECT_FALSE(state.loadedMIDI2ClipIsLoud());

        if (!viaReset) {
            // The next loud request is made from the new song.
            state.setLoudnessEnabled(true);
            EXPECT_EQ(contentOf(state.selectedSnapshot(transport)),
                      (Content{MIDILoudnessProcessor::boostedDrumsAndBass(next), true}));
            EXPECT_EQ(take().size(), 1u);
        }
        state.reset();
        take();
    }
}

TEST_F(ParvelPlaybackStateTest, MarkPlaybackLoadedDecidesWhetherAReloadIsNeeded) {
    state.replaceLoadedMIDI(original);
    state.setLoudnessEnabled(true);
    const ParvelPlaybackSnapshot loud = *state.selectedSnapshot(transport);
    const ParvelPlaybackSnapshot plain{std::make_shared<const Bytes>(original), false, nullptr};
    take();

    EXPECT_TRUE(state.playbackDataAlreadyLoaded(plain));
    EXPECT_FALSE(state.playbackDataAlreadyLoaded(loud));
    state.markPlaybackLoaded(loud);
    EXPECT_TRUE(state.loadedPlaybackIsLoud());
    EXPECT_TRUE(state.playbackDataAlreadyLoaded(loud));
    EXPECT_FALSE(state.playbackDataAlreadyLoaded(plain));
    state.markPlaybackLoaded(plain);
    EXPECT_TRUE(state.playbackDataAlreadyLoaded(plain));
    EXPECT_THAT(
        lines, ElementsAre("log Playback snapshot is now loud | ParvelPlaybackState.markPlaybackLoaded",
                           "log Playback snapshot is now original | ParvelPlaybackState.markPlaybackLoaded"));
}

TEST_F(ParvelPlaybackStateTest, CacheGeneratedCompanionLogsByItsSummary) {
    const std::string ready = "log MIDI 2.0 companion ready for " + loadFlow;
    const std::string unavailable = "log MIDI 2.0 companion unavailable for " + loadFlow +
                                    " | ParvelPlaybackState.cacheGeneratedMIDI2ClipCompanion";
    struct Case {
        std::optional<Bytes> data;
        MIDI2ClipBuildSummary summary;
        bool isLoud;
        std::string line;
    };
    const std::vector<Case> cases{
        {Bytes(72, 0x20),
         {72, 16, 2},
         false,
         ready + "; bytes 72; UMP words 16; channel voice words 2 | "
                 "ParvelPlaybackState.cacheGeneratedMIDI2ClipCompanion"},
        {Bytes(28, 0x20),
         {28, 5, 1},
         true,
         ready + "; bytes 28; UMP words 5; channel voice words 1 | "
                 "ParvelPlaybackState.cacheGeneratedMIDI2ClipCompanion"},
        {std::nullopt, {20, 3, 1}, false, unavailable},
        {std::nullopt, {27, 4, 1}, false, unavailable},
        {std::nullopt, {72, 16, 0}, true, unavailable},
        {std::nullopt, {0, 0, 0}, false, unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.byteCount);
        state.cacheGeneratedMIDI2ClipCompanion(c.data, c.summary, c.isLoud, loadFlow);
        EXPECT_THAT(take(), ElementsAre(c.line));
        EXPECT_EQ(state.midi2ClipCompanionData(), c.data);
        EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), c.isLoud);
    }
}

TEST_F(ParvelPlaybackStateTest, ImportedClipIsReusedForTheOriginalOnly) {
    state.replaceLoadedMIDI(original);
    state.cacheImportedMIDI2ClipCompanion(importedClip);
    EXPECT_EQ(take().back(), "log Cached original MIDI 2.0 clip companion from imported file | "
                             "ParvelPlaybackState.cacheImportedMIDI2ClipCompanion");
    EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), false);

    const std::string label = " | ParvelPlaybackState.prepareMIDI2ClipCompanion";
    const ParvelPlaybackSnapshot plain = *state.selectedSnapshot(transport);
    state.prepareMIDI2ClipCompanion(plain, transport);
    EXPECT_THAT(take(), ElementsAre("log Reusing MIDI 2.0 clip companion for " + transport + label));
    EXPECT_EQ(state.midi2ClipCompanionData(), importedClip);

    state.setLoudnessEnabled(true);
    const ParvelPlaybackSnapshot loud = *state.selectedSnapshot(transport);
    take();
    const Bytes loudClip = MIDI2ClipBuilder::build(*loud.data);
    const MIDI2ClipBuildSummary loudSummary = MIDI2ClipBuilder::summary(loudClip);
    ASSERT_TRUE(loudSummary.isPlayableCompanion());
    state.prepareMIDI2ClipCompanion(loud, transport);
    EXPECT_THAT(
        take(),
        ElementsAre(
            std::string("log Generating MIDI 2.0 clip companion for ").append(transport).append(label),
            "log MIDI 2.0 companion ready; bytes " + std::to_string(loudSummary.byteCount) + "; UMP words " +
                std::to_string(loudSummary.umpWordCount) + "; channel voice words " +
                std::to_string(loudSummary.channelVoiceWordCount) + label));
    EXPECT_EQ(state.midi2ClipCompanionData(), loudClip);
    EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), true);

    state.prepareMIDI2ClipCompanion(loud, transport);
    EXPECT_THAT(take(), ElementsAre("log Reusing MIDI 2.0 clip companion for " + transport + label));

    // Back to the original: built from the original data, the imported clip is not restored.
    state.prepareMIDI2ClipCompanion(plain, transport);
    EXPECT_EQ(take().front(), "log Generating MIDI 2.0 clip companion for " + transport + label);
    EXPECT_EQ(state.midi2ClipCompanionData(), MIDI2ClipBuilder::build(original));
    EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), false);
}

// A companion built for one variant is kept while the other plays: switching back takes it again, with
// the lines of building it, and builds nothing.
TEST_F(ParvelPlaybackStateTest, SwitchingBackTakesTheCompanionBuiltBeforeWithTheLinesOfBuildingIt) {
    state.replaceLoadedMIDI(original);
    const MIDI2ClipBuild originalBuilt = MIDI2ClipBuilder::buildWithSummary(original);
    state.cacheGeneratedMIDI2ClipCompanion(originalBuilt.clip, originalBuilt.summary, false, loadFlow);
    const std::uint8_t* originalClip = state.midi2ClipCompanionData()->data();
    const ParvelPlaybackSnapshot plain = *state.selectedSnapshot(transport);
    state.setLoudnessEnabled(true);
    const ParvelPlaybackSnapshot loud = *state.selectedSnapshot(transport);
    const MIDI2ClipBuild loudBuilt = MIDI2ClipBuilder::buildWithSummary(*loud.data);
    state.prepareMIDI2ClipCompanion(loud, transport);
    const std::uint8_t* loudClip = state.midi2ClipCompanionData()->data();
    take();

    const std::string label = " | ParvelPlaybackState.prepareMIDI2ClipCompanion";
    const auto linesOfBuilding = [&](const MIDI2ClipBuildSummary& summary) {
        return std::vector<std::string>{"log Generating MIDI 2.0 clip companion for " + transport + label,
                                        "log MIDI 2.0 companion ready; bytes " +
                                            std::to_string(summary.byteCount) + "; UMP words " +
                                            std::to_string(summary.umpWordCount) + "; channel voice words " +
                                            std::to_string(summary.channelVoiceWordCount) + label};
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        state.prepareMIDI2ClipCompanion(plain, transport);
        EXPECT_EQ(take(), linesOfBuilding(originalBuilt.summary));
        EXPECT_EQ(state.midi2ClipCompanionData(), originalBuilt.clip);
        EXPECT_EQ(state.midi2ClipCompanionData()->data(), originalClip);
        EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), false);

        state.prepareMIDI2ClipCompanion(loud, transport);
        EXPECT_EQ(take(), linesOfBuilding(loudBuilt.summary));
        EXPECT_EQ(state.midi2ClipCompanionData(), loudBuilt.clip);
        EXPECT_EQ(state.midi2ClipCompanionData()->data(), loudClip);
        EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), true);
    }
}

TEST_F(ParvelPlaybackStateTest, UnplayableCompanionIsNotKeptAndIsTriedAgain) {
    // A valid header with a track of nothing but its end: the clip has no channel voice word.
    const Bytes silent = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0x01,
                          0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    const std::string label = " | ParvelPlaybackState.prepareMIDI2ClipCompanion";
    for (const Bytes& data : {silent, Bytes{'R', 'I', 'F', 'F'}}) {
        SCOPED_TRACE(data.size());
        state.replaceLoadedMIDI(data);
        take();
        const ParvelPlaybackSnapshot snapshot = *state.selectedSnapshot(transport);
        for (int attempt = 0; attempt < 2; ++attempt) {
            state.prepareMIDI2ClipCompanion(snapshot, transport);
            EXPECT_THAT(take(),
                        ElementsAre(std::string("log Generating MIDI 2.0 clip companion for ")
                                        .append(transport)
                                        .append(label),
                                    "log MIDI 2.0 companion unavailable for current MIDI data" + label));
            EXPECT_FALSE(state.midi2ClipCompanionData());
            EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), false);
        }
    }
}

// A variant prepared elsewhere is taken only under the generation it was started in and only while it is
// still needed; once taken, it is what plays and what the loud companion is, with the usual lines.
TEST_F(ParvelPlaybackStateTest, APreparedLoudVariantIsTakenOnlyWhileCurrentAndNeeded) {
    const auto prepared = [&] {
        ParvelLoudVariant variant = ParvelLoudVariant::make(original);
        variant.data.push_back(0); // tells it apart from one made on the spot
        return variant;
    };
    struct Case {
        const char* name;
        std::function<void()> between; // after the generation is taken
        bool accepted;
    };
    const Case cases[] = {
        {"unchanged", [] {}, true},
        {"switch flipped off", [&] { state.setLoudnessEnabled(false); }, false},
        {"switch off and on",
         [&] {
             state.setLoudnessEnabled(false);
             state.setLoudnessEnabled(true);
         },
         false},
        {"song replaced",
         [&] {
             state.replaceLoadedMIDI(original);
             state.setLoudnessEnabled(true);
         },
         false},
        {"reset", [&] { state.reset(); }, false},
        {"set to what it is", [&] { state.setLoudnessEnabled(true); }, true},
        {"already made", [&] { (void)state.selectedSnapshot(transport); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.replaceLoadedMIDI(original);
        state.setLoudnessEnabled(true);
        EXPECT_TRUE(state.needsLoudVariant());
        const ParvelPlaybackState::Generation generation = state.generation();
        c.between();
        take();
        EXPECT_EQ(state.acceptPreparedLoudVariant(generation, prepared()), c.accepted);
        EXPECT_THAT(take(), IsEmpty());
        EXPECT_EQ(state.hasPreparedLoudVariant(), c.accepted);
        if (!c.accepted) {
            continue;
        }
        EXPECT_FALSE(state.needsLoudVariant());
        EXPECT_FALSE(state.acceptPreparedLoudVariant(generation, prepared())); // once
        const auto snapshot = state.selectedSnapshot(transport);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(contentOf(snapshot), (Content{prepared().data, true}));
        state.prepareMIDI2ClipCompanion(*snapshot, transport);
        EXPECT_EQ(state.midi2ClipCompanionData(), prepared().companion);
        EXPECT_EQ(state.loadedMIDI2ClipIsLoud(), true);
        const auto written = take();
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(written[0], "log Generating loudness-processed MIDI data for " + transport +
                                  " | ParvelPlaybackState.selectedSnapshot");
        EXPECT_EQ(written[1], "log Generating MIDI 2.0 clip companion for " + transport +
                                  " | ParvelPlaybackState.prepareMIDI2ClipCompanion");
        EXPECT_TRUE(written[2].starts_with("log MIDI 2.0 companion ready; bytes "));
    }
}

} // namespace
} // namespace parvel
