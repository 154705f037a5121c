#include "midi/MIDIFileInfo.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"
#include "support/SMFTestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

namespace parvel {
namespace {

using testsupport::hex;

// A Standard MIDI File around the given track bodies (each ending as written; no end-of-track added).
Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks, int declared = -1) {
    return testsupport::smfFile(format, division, tracks, declared);
}

// Track body builder: events with delta times.
struct Track {
    Bytes bytes;
    Track& event(std::uint32_t delta, std::initializer_list<std::uint8_t> event) {
        SMFByteCodec::appendVarLen(delta, bytes);
        bytes.insert(bytes.end(), event);
        return *this;
    }
    Track& note(std::uint32_t delta, int channel, std::uint8_t velocity = 100) {
        return event(delta, {static_cast<std::uint8_t>(0x90 | channel), 60, velocity});
    }
    Track& meta(std::uint32_t delta, std::uint8_t type, const Bytes& payload) {
        SMFByteCodec::appendVarLen(delta, bytes);
        bytes.insert(bytes.end(), {0xFF, type});
        SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(payload.size()), bytes);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    Track& end(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }
    operator Bytes() const { return bytes; }
};

using Phrases = std::vector<std::pair<double, double>>;

TEST(MIDIFileInfo, HeadersThatAreNotReadableGiveTheEmptyValue) {
    const Bytes valid = smf(1, 480, {Track().note(0, 0).end(100)});
    Bytes notMThd = valid;
    notMThd[0] = 'R';
    Bytes length7 = valid;
    length7[7] = 7;
    for (const Bytes& data : {Bytes(valid.begin(), valid.begin() + 13), notMThd, length7, Bytes{}}) {
        SCOPED_TRACE(hex(data));
        EXPECT_EQ(MIDIFileInfo::parse(data), MIDIFileInfo{});
    }
}

TEST(MIDIFileInfo, UnsupportedFormatKeepsOnlyHeaderFields) {
    const auto info = MIDIFileInfo::parse(
        smf(2, 480, {Track().meta(0, 0x51, {0x07, 0xA1, 0x20}).note(0, 0).end(100), Track().end()}));
    MIDIFileInfo expected;
    expected.format = 2;
    expected.trackCount = 2;
    expected.displayTrackCount = 2;
    EXPECT_EQ(info, expected);
}

TEST(MIDIFileInfo, ZeroDeclaredTracksIsSupportedButEmpty) {
    const auto info = MIDIFileInfo::parse(smf(1, 480, {Track().note(0, 0).end(10)}, 0));
    EXPECT_TRUE(info.isSupportedFormat);
    EXPECT_EQ(info.trackCount, 0);
    EXPECT_TRUE(info.timelineLanes.empty());
}

TEST(MIDIFileInfo, FirstUsableTempoWins) {
    struct Case {
        const char* name;
        std::vector<Bytes> tracks;
        std::optional<double> bpm;
    };
    const std::vector<Case> cases{
        {"first of two",
         {Track().meta(0, 0x51, {0x07, 0xA1, 0x20}).meta(10, 0x51, {0x09, 0x27, 0xC0}).end()},
         120.0},
        {"zero is skipped",
         {Track().meta(0, 0x51, {0, 0, 0}).meta(10, 0x51, {0x09, 0x27, 0xC0}).end()},
         100.0},
        {"short payload is skipped",
         {Track().meta(0, 0x51, {0x07, 0xA1}).meta(0, 0x51, {0x09, 0x27, 0xC0}).end()},
         100.0},
        {"longer payload reads three bytes", {Track().meta(0, 0x51, {0x07, 0xA1, 0x20, 0x55}).end()}, 120.0},
        {"found in a later track", {Track().end(), Track().meta(5, 0x51, {0x09, 0x27, 0xC0}).end()}, 100.0},
        {"none", {Track().note(0, 0).end(10)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MIDIFileInfo::parse(smf(1, 480, c.tracks)).tempoBPM, c.bpm);
    }
}

TEST(MIDIFileInfo, FirstKeySignatureIsNamed) {
    struct Case {
        Bytes payload;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {{0xFD, 0x00}, "Eb major"},      {{0x00, 0x01}, "A minor"},       {{0x08, 0x00}, "Unknown major"},
        {{0x00, 0x02}, "C major"},       {{0xF9, 0x00}, "Cb major"},      {{0x07, 0x00}, "C# major"},
        {{0xF9, 0x01}, "Ab minor"},      {{0x07, 0x01}, "A# minor"},      {{0xF8, 0x01}, "Unknown minor"},
        {{0x80, 0x00}, "Unknown major"}, {{0x02, 0x01, 0x33}, "B minor"}, {{0x02}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.payload));
        const auto info = MIDIFileInfo::parse(smf(1, 480, {Track().meta(0, 0x59, c.payload).end()}));
        EXPECT_EQ(info.keySignature, c.name);
    }
    const auto twoKeys = MIDIFileInfo::parse(
        smf(1, 480, {Track().meta(0, 0x59, {0x01, 0x00}).end(), Track().meta(0, 0x59, {0x02, 0x00}).end()}));
    EXPECT_EQ(twoKeys.keySignature, "G major");
}

TEST(MIDIFileInfo, FormatOneHasOneLanePerTrackWithNotes) {
    const auto info =
        MIDIFileInfo::parse(smf(1, 480,
                                {Track().meta(0, 0x51, {0x07, 0xA1, 0x20}).end(),
                                 Track().note(0, 0).note(960, 0).end(), Track().note(1920, 3).end()}));
    EXPECT_EQ(info.displayTrackCount, 3);
    EXPECT_FALSE(info.wasExplodedFromFormat0);
    ASSERT_EQ(info.timelineLanes.size(), 2u);
    EXPECT_EQ(info.timelineLanes[0], (MIDITrackPhraseLane{"2", Phrases{{0.0, 0.5 + 0.01}}}));
    EXPECT_EQ(info.timelineLanes[1], (MIDITrackPhraseLane{"3", Phrases{{1.0, 1.005}}}));
}

TEST(MIDIFileInfo, FormatZeroIsSplitByChannel) {
    const auto two = MIDIFileInfo::parse(smf(0, 480, {Track().note(0, 9).note(0, 0).note(100, 9).end()}));
    EXPECT_EQ(two.trackCount, 1);
    EXPECT_EQ(two.displayTrackCount, 2);
    EXPECT_TRUE(two.wasExplodedFromFormat0);
    ASSERT_EQ(two.timelineLanes.size(), 2u);
    // Ascending channel order, labelled by position: channel 0 first, then channel 9.
    EXPECT_EQ(two.timelineLanes[0], (MIDITrackPhraseLane{"1", Phrases{{0.0, 0.01}}}));
    EXPECT_EQ(two.timelineLanes[1], (MIDITrackPhraseLane{"2", Phrases{{0.0, 1.0}}}));

    const auto one = MIDIFileInfo::parse(smf(0, 480, {Track().note(0, 9).note(100, 9).end()}));
    EXPECT_EQ(one.displayTrackCount, 1);
    EXPECT_FALSE(one.wasExplodedFromFormat0);
    ASSERT_EQ(one.timelineLanes.size(), 1u);
    EXPECT_EQ(one.timelineLanes[0].label, "1");

    const auto none = MIDIFileInfo::parse(smf(0, 480, {Track().meta(0, 0x01, {'x'}).end(50)}));
    EXPECT_EQ(none.displayTrackCount, 1);
    EXPECT_FALSE(none.wasExplodedFromFormat0);
    EXPECT_TRUE(none.timelineLanes.empty());
}

TEST(MIDIFileInfo, NoteOnWithVelocityZeroStartsNothing) {
    const auto info = MIDIFileInfo::parse(smf(1, 480, {Track().note(0, 0, 0).note(480, 5, 0).end(480)}));
    EXPECT_TRUE(info.timelineLanes.empty());
    const auto format0 = MIDIFileInfo::parse(smf(0, 480, {Track().note(0, 0, 0).note(480, 5, 0).end(480)}));
    EXPECT_TRUE(format0.timelineLanes.empty());
    EXPECT_EQ(format0.displayTrackCount, 1);
}

TEST(MIDIFileInfo, PhrasesSplitOnlyOnGapsLongerThanTwoQuarters) {
    // Gap 960: 0, 480, 960 join; 2000 is 1040 after 960.
    const auto info =
        MIDIFileInfo::parse(smf(1, 480, {Track().note(0, 0).note(480, 0).note(480, 0).note(1040, 0).end()}));
    ASSERT_EQ(info.timelineLanes.size(), 1u);
    EXPECT_EQ(info.timelineLanes[0].phrases, (Phrases{{0.0, 960.0 / 2000 + 0.01}, {1.0, 1.005}}));

    // Exactly the gap does not split; equal ticks never do.
    const auto exact =
        MIDIFileInfo::parse(smf(1, 480, {Track().note(0, 0).note(960, 0).note(0, 0).end(1040)}));
    ASSERT_EQ(exact.timelineLanes.size(), 1u);
    EXPECT_EQ(exact.timelineLanes[0].phrases, (Phrases{{0.0, 960.0 / 2000 + 0.01}}));
}

TEST(MIDIFileInfo, EveryEventKindRaisesTheLargestTick) {
    // The note ends at 100; a sysex at 400 in the first track and a meta at 1000 in another stretch the song.
    Track withSysEx;
    withSysEx.note(100, 0).event(300, {0xF0, 0x01, 0xF7});
    const auto info = MIDIFileInfo::parse(smf(1, 480, {withSysEx, Track().meta(1000, 0x01, {})}));
    ASSERT_EQ(info.timelineLanes.size(), 1u);
    EXPECT_EQ(info.timelineLanes[0].phrases, (Phrases{{0.1, 100.0 / 1000 + 0.01}}));
}

TEST(MIDIFileInfo, AllEventsAtTickZeroGiveNoLanes) {
    const auto info = MIDIFileInfo::parse(smf(1, 480, {Track().note(0, 0).note(0, 1).end()}));
    EXPECT_TRUE(info.timelineLanes.empty());
}

TEST(MIDIFileInfo, TimeCodeDivisionUsesItsLowByte) {
    // 0xE7 0x28: 40 ticks per quarter note, gap 80.
    const auto info =
        MIDIFileInfo::parse(smf(1, 0xE728, {Track().note(0, 0).note(80, 0).note(81, 0).end(39)}));
    ASSERT_EQ(info.timelineLanes.size(), 1u);
    EXPECT_EQ(info.timelineLanes[0].phrases, (Phrases{{0.0, 0.4 + 0.01}, {161.0 / 200, 161.0 / 200 + 0.01}}));
    // A division of 0 counts as one tick per quarter note: gap 2.
    const auto zero = MIDIFileInfo::parse(smf(1, 0, {Track().note(0, 0).note(2, 0).note(3, 0).end(95)}));
    ASSERT_EQ(zero.timelineLanes.size(), 1u);
    EXPECT_EQ(zero.timelineLanes[0].phrases.size(), 2u);
}

TEST(MIDIFileInfo, MalformedEventEndsOnlyItsOwnTrack) {
    Track broken;
    broken.note(0, 0).event(10, {0xF4, 0x00}).note(500, 0); // 0xF4 is not allowed inside a track
    const auto info = MIDIFileInfo::parse(smf(1, 480, {broken, Track().note(200, 1).end()}));
    ASSERT_EQ(info.timelineLanes.size(), 2u);
    EXPECT_EQ(info.timelineLanes[0].phrases, (Phrases{{0.0, 0.01}}));
    EXPECT_EQ(info.timelineLanes[1].phrases, (Phrases{{1.0, 1.005}}));
}

TEST(MIDIFileInfo, MissingChunksAreNotAnalysed) {
    Bytes file = smf(1, 480, {Track().note(0, 0).end(100), Track().note(0, 1).end(100)}, 3);
    const auto info = MIDIFileInfo::parse(file);
    EXPECT_EQ(info.trackCount, 3);
    EXPECT_EQ(info.timelineLanes.size(), 2u);
    file.resize(file.size() - 1); // the second chunk now runs past the end
    EXPECT_EQ(MIDIFileInfo::parse(file).timelineLanes.size(), 1u);
}

// The analysis as its definition reads: collect every note start, sort each lane, cut at the gaps.
std::vector<MIDITrackPhraseLane> referenceLanes(const Bytes& file) {
    const std::uint16_t format = SMFByteCodec::readU16(file, 8);
    std::uint32_t tpq = (file[12] & 0x80) ? file[13] : SMFByteCodec::readU16(file, 12);
    tpq = tpq == 0 ? 1 : tpq;
    std::vector<std::vector<std::uint64_t>> channelTicks(16), trackTicks;
    std::uint64_t maxTick = 0;
    for (const auto& chunk : SMFTrackEventWalker::trackChunks(file, SMFByteCodec::readU16(file, 10))) {
        trackTicks.emplace_back();
        SMFTrackEventWalker::walk(file, chunk, SMFMalformedEventPolicy::stop,
                                  [&](const SMFTimedTrackEvent& e) {
                                      maxTick = std::max(maxTick, e.tick);
                                      if ((e.status & 0xF0) == 0x90 && file[e.dataStart + 1] != 0) {
                                          trackTicks.back().push_back(e.tick);
                                          channelTicks[e.status & 0x0F].push_back(e.tick);
                                      }
                                      return SMFTrackWalkDecision::proceed;
                                  });
    }
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> lanes;
    if (format == 0) {
        for (auto& ticks : channelTicks) {
            if (!ticks.empty()) {
                lanes.emplace_back(std::to_string(lanes.size() + 1), ticks);
            }
        }
    }
    if (lanes.empty()) {
        for (std::size_t i = 0; i < trackTicks.size(); ++i) {
            lanes.emplace_back(std::to_string(i + 1), trackTicks[i]);
        }
    }
    std::vector<MIDITrackPhraseLane> result;
    if (maxTick == 0) {
        return result;
    }
    const auto normalized = [&](std::uint32_t start, std::uint32_t end) {
        const double s = double(start) / maxTick;
        double e = std::min(double(end) / maxTick + 0.01, 1.0);
        return std::pair{s, s + 0.005 > e ? s + 0.005 : e};
    };
    for (auto& [label, ticks] : lanes) {
        if (ticks.empty()) {
            continue;
        }
        std::sort(ticks.begin(), ticks.end());
        MIDITrackPhraseLane lane{label, {}};
        std::uint32_t start = ticks[0];
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            if (ticks[i] - ticks[i - 1] > 2 * tpq) {
                lane.phrases.push_back(normalized(start, ticks[i - 1]));
                start = ticks[i];
            }
        }
        lane.phrases.push_back(normalized(start, ticks.back()));
        result.push_back(lane);
    }
    return result;
}

TEST(MIDIFileInfo, LanesMatchTheSortAndCutDefinitionOnRandomFiles) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        const std::uint16_t format = random() % 2;
        const std::uint16_t division =
            (random() % 5 == 0) ? 0xE728 : static_cast<std::uint16_t>(1 + random() % 12);
        std::vector<Bytes> tracks(1 + random() % 4);
        for (auto& body : tracks) {
            Track track;
            const int events = static_cast<int>(random() % 40);
            const int channels = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < events; ++i) {
                const std::uint32_t delta = (random() % 3 == 0) ? 0 : random() % 40;
                switch (random() % 6) {
                case 0:
                    track.event(delta, {static_cast<std::uint8_t>(0xC0 | random() % 16), 5});
                    break;
                case 1:
                    track.meta(delta, 0x01, {'a'});
                    break;
                case 2:
                    track.note(delta, static_cast<int>(random() % channels), 0);
                    break;
                default:
                    track.note(delta, static_cast<int>(random() % channels));
                }
            }
            if (random() % 10 == 0) {
                track.event(1, {0x40}); // data byte after a meta or at the start: may end the walk
            }
            body = track;
        }
        const Bytes file = smf(format, division, tracks);
        SCOPED_TRACE(hex(file));
        const auto info = MIDIFileInfo::parse(file);
        ASSERT_EQ(info.timelineLanes, referenceLanes(file));
    }
}

TEST(MIDIFileInfo, LongTracksGiveTheSamePhrasesAsTheDefinition) {
    // Thousands of note starts per lane, with rests at irregular places, in both formats.
    std::mt19937 random(99);
    for (std::uint16_t format : {0, 1}) {
        std::vector<Bytes> tracks;
        for (int t = 0; t < 2; ++t) {
            Track track;
            for (int i = 0; i < 9000; ++i) {
                const std::uint32_t delta = random() % 50 == 0 ? 2000 : random() % 200;
                track.note(delta, static_cast<int>(random() % 3), random() % 4 == 0 ? 0 : 64);
            }
            tracks.push_back(track.end());
        }
        const Bytes file = smf(format, 480, tracks);
        SCOPED_TRACE(format);
        const auto info = MIDIFileInfo::parse(file);
        ASSERT_EQ(info.timelineLanes.size(), format == 0 ? 3u : 2u);
        EXPECT_EQ(info.timelineLanes, referenceLanes(file));
    }
}

} // namespace
} // namespace parvel
