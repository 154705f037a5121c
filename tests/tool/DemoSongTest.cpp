#include "tool/DemoSong.h"
#include "loader/ParvelFileLoader.h"
#include "midi/MIDIFileInfo.h"
#include "midi/SMFTrackEventWalker.h"

#include <gtest/gtest.h>

#include <set>

namespace parvel {
namespace {

TEST(DemoSong, CommittedFileMatchesItsGenerator) {
    const auto committed = ParvelFileLoader::readFile(PARVEL_SOURCE_DIR "/resources/demo-song.mid");
    ASSERT_TRUE(committed) << committed.error().message();
    EXPECT_EQ(committed.value(), demoSong())
        << "regenerate it: parvel-make-demo-song resources/demo-song.mid";
}

TEST(DemoSong, HasTempoKeyDrumsBassAndMelody) {
    const Bytes song = demoSong();
    const auto info = MIDIFileInfo::parse(song);
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.trackCount, 5);
    ASSERT_TRUE(info.tempoBPM);
    EXPECT_NEAR(*info.tempoBPM, 104.0, 0.01);
    EXPECT_EQ(info.keySignature, std::optional<std::string>("D minor"));
    EXPECT_EQ(info.timelineLanes.size(), 4u);

    std::set<int> noteChannels;
    std::set<int> programs;
    bool runningStatusUsed = false;
    for (const auto& chunk : SMFTrackEventWalker::trackChunks(song, 5)) {
        SMFTrackEventWalker::walk(
            song, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
                if ((e.status & 0xF0) == 0x90) {
                    noteChannels.insert(e.status & 0x0F);
                    runningStatusUsed |= (song[static_cast<std::size_t>(e.dataStart) - 1] & 0x80) == 0;
                }
                if ((e.status & 0xF0) == 0xC0) {
                    programs.insert(song[static_cast<std::size_t>(e.dataStart)]);
                }
                return SMFTrackWalkDecision::proceed;
            });
    }
    EXPECT_EQ(noteChannels, (std::set<int>{0, 1, 2, 9}));
    EXPECT_TRUE(programs.count(33)) << "a bass program";
    EXPECT_TRUE(runningStatusUsed);
}

} // namespace
} // namespace parvel
