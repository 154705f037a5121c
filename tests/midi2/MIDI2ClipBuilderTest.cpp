#include "midi2/MIDI2ClipBuilder.h"

#include "ClipTestSupport.h"

#include "midi/SMFByteCodec.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace parvel {
namespace {

using cliptest::hex;
using cliptest::hexWords;
using cliptest::smfOf;
using cliptest::wordsOf;
using MIDI2ClipBuilder::build;
using Words = std::vector<std::uint32_t>;

// The words of a built clip around its channel voice part.
Words framed(std::uint32_t dctpq, const Words& body) {
    Words words{0x00400000, dctpq, 0x00400000, 0xF0200000, 0, 0, 0};
    words.insert(words.end(), body.begin(), body.end());
    words.insert(words.end(), {0x00400000, 0xF0210000, 0, 0, 0});
    return words;
}

const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

Bytes track(Bytes events) {
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return events;
}

TEST(MIDI2ClipBuilder, NoteOnAndOffGiveTheExactWordStream) {
    const Bytes smf = smfOf(0, 480, {track({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40})});
    const Bytes clip = build(smf);
    ASSERT_GE(clip.size(), 8u);
    EXPECT_EQ(Bytes(clip.begin(), clip.begin() + 8), (Bytes{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'}));
    EXPECT_EQ(hexWords(wordsOf(clip)),
              hexWords({0x00400000, 0x003001E0, 0x00400000, 0xF0200000, 0x00000000, 0x00000000, 0x00000000,
                        0x00400000, 0x20903C64, 0x004001E0, 0x20803C40, 0x00400000, 0xF0210000, 0x00000000,
                        0x00000000, 0x00000000}));
    const auto summary = MIDI2ClipBuilder::summary(clip);
    EXPECT_EQ(summary, (MIDI2ClipBuildSummary{72, 16, 2}));
    EXPECT_TRUE(summary.isPlayableCompanion());
}

struct BuildCase {
    const char* name;
    Bytes smf;
    Words words; // after the signature
    friend void PrintTo(const BuildCase& c, std::ostream* out) { *out << c.name << ": " << hex(c.smf); }
};

class BuildCases : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildCases, WritesTheseWords) {
    const auto& c = GetParam();
    const Bytes clip = build(c.smf);
    EXPECT_EQ(hexWords(wordsOf(clip)), hexWords(c.words));
    EXPECT_EQ(clip.size(), 8 + 4 * c.words.size());
    EXPECT_EQ(MIDI2ClipBuilder::summaryOfBuild(c.smf), MIDI2ClipBuilder::summary(clip));
    const MIDI2ClipBuild built = MIDI2ClipBuilder::buildWithSummary(c.smf);
    EXPECT_EQ(built.clip, clip);
    EXPECT_EQ(built.summary, MIDI2ClipBuilder::summary(clip));
}

// Tracks whose long gaps overlap in every way: the clip needs bridging stamps only where no track has
// an event for 2^20 ticks or more, which the summary finds without building the clip.
TEST(MIDI2ClipBuilder, SummaryOfBuildMatchesTheBuiltClip) {
    std::mt19937 random(3);
    const std::uint32_t deltas[] = {0, 1, 500, 0xFFFFF, 0x100000, 0x1FFFFF, 0x300000, 0x0FFFFFFF};
    for (int file = 0; file < 300; ++file) {
        std::vector<Bytes> tracks;
        const int trackCount = 1 + static_cast<int>(random() % 5);
        for (int t = 0; t < trackCount; ++t) {
            Bytes body;
            const int events = static_cast<int>(random() % 6);
            for (int e = 0; e < events; ++e) {
                SMFByteCodec::appendVarLen(deltas[random() % std::size(deltas)], body);
                if (random() % 4 == 0) {
                    body.insert(body.end(), {0xFF, 0x01, 0x01, 'x'});
                } else {
                    body.insert(body.end(), {static_cast<std::uint8_t>(0x90 | t), 0x3C, 0x64});
                }
            }
            tracks.push_back(track(body));
        }
        const Bytes smf = smfOf(1, 96, tracks);
        SCOPED_TRACE(hex(smf));
        const Bytes clip = build(smf);
        ASSERT_EQ(MIDI2ClipBuilder::summaryOfBuild(smf), MIDI2ClipBuilder::summary(clip));
        ASSERT_EQ(MIDI2ClipBuilder::buildWithSummary(smf).summary, MIDI2ClipBuilder::summary(clip));
    }
}

const Bytes kTempo{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};

INSTANTIATE_TEST_SUITE_P(
    Table, BuildCases,
    ::testing::Values(
        BuildCase{"ProgramChange", smfOf(0, 96, {track({0x00, 0xC3, 0x05})}), framed(0x00300060, {0x00400000, 0x20C30500})},
        BuildCase{"OneDataByteKindsAndPitchBend",
                  smfOf(0, 96, {track({0x00, 0xD2, 0x40, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xA1, 0x3C, 0x10})}),
                  framed(0x00300060, {0x00400000, 0x20D24000, 0x00400000, 0x20E00040, 0x00400000, 0x20A13C10})},
        BuildCase{"DivisionZero", smfOf(1, 0, {track({})}), framed(0x00300001, {})},
        BuildCase{"SMPTEDivision", smfOf(1, 0xE728, {track({})}), framed(0x003001E0, {})},
        BuildCase{"SMPTEBitAlone", smfOf(1, 0x8000, {track({})}), framed(0x003001E0, {})},
        BuildCase{"LargestDivision", smfOf(1, 0x7FFF, {}), framed(0x00307FFF, {})},
        BuildCase{"GapJustFits",
                  smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0xBF, 0xFF, 0x7F, 0x80, 0x3C, 0x00})}),
                  framed(0x00300060, {0x00400000, 0x20903C64, 0x004FFFFF, 0x20803C00})},
        BuildCase{"GapOneOver",
                  smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0xC0, 0x80, 0x00, 0x80, 0x3C, 0x00})}),
                  framed(0x00300060, {0x00400000, 0x20903C64, 0x004FFFFF, 0x00000000, 0x00400001, 0x20803C00})},
        BuildCase{"GapOf0x200000",
                  smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0x81, 0x80, 0x80, 0x00, 0x80, 0x3C, 0x00})}),
                  framed(0x00300060, {0x00400000, 0x20903C64, 0x004FFFFF, 0x00000000, 0x004FFFFF, 0x00000000,
                                      0x00400002, 0x20803C00})},
        BuildCase{"FirstEventMeasuredFromZero", smfOf(0, 96, {track({0x83, 0x60, 0x90, 0x3C, 0x64})}),
                  framed(0x00300060, {0x004001E0, 0x20903C64})},
        BuildCase{"RunningStatusWrittenOut",
                  smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x64, 0x00, 0x3E, 0x64, 0x10, 0x40, 0x00})}),
                  framed(0x00300060, {0x00400000, 0x20903C64, 0x00400000, 0x20903E64, 0x00400010, 0x20904000})},
        BuildCase{"LowerTrackFirstAtEqualTicks",
                  smfOf(1, 96,
                        {track({0x0A, 0x90, 0x3C, 0x64, 0x00, 0x91, 0x3D, 0x64}),
                         track({0x05, 0x92, 0x3E, 0x64, 0x05, 0x93, 0x3F, 0x64})}),
                  framed(0x00300060, {0x00400005, 0x20923E64, 0x00400005, 0x20903C64, 0x00400000, 0x20913D64,
                                      0x00400000, 0x20933F64})},
        BuildCase{"MetaAndSysExAreNotCarried",
                  smfOf(0, 96,
                        {track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x59, 0x02, 0x00, 0x00, 0x00,
                                0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7, 0x00, 0xF7, 0x01,
                                0xF8, 0x00, 0xB0, 0x07, 0x64})}),
                  framed(0x00300060, {0x00400000, 0x20B00764})},
        BuildCase{"SecondDataByteCopiedAsItStands", smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x90})}),
                  framed(0x00300060, {0x00400000, 0x20903C90})},
        // 0x3C without a running status is stepped over; the 0x00 after it is the next delta.
        BuildCase{"StrayDataByteSkipped", smfOf(0, 96, {track({0x00, 0x3C, 0x00, 0x90, 0x3C, 0x64})}),
                  framed(0x00300060, {0x00400000, 0x20903C64})},
        // A meta event running past its chunk ends that track's walk; the next track is still read.
        BuildCase{"StructuralFaultEndsOnlyItsTrack",
                  smfOf(1, 96, {{0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x7F, 0x00, 0x80, 0x3C, 0x00},
                                track({0x03, 0x91, 0x3C, 0x64})}),
                  framed(0x00300060, {0x00400000, 0x20903C64, 0x00400003, 0x20913C64})},
        BuildCase{"OnlyTheDeclaredTracks",
                  [] {
                      Bytes smf = smfOf(1, 96, {track({0x00, 0x90, 0x3C, 0x64}), track({0x00, 0x91, 0x3C, 0x64})});
                      smf[11] = 1;
                      return smf;
                  }(),
                  framed(0x00300060, {0x00400000, 0x20903C64})},
        BuildCase{"OnlyMetaEvents", smfOf(1, 480, {kTempo, track({})}), framed(0x003001E0, {})}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(MIDI2ClipBuilder, InputFailingTheHeaderTestsGivesNothing) {
    const Bytes valid = smfOf(0, 96, {track({0x00, 0x90, 0x3C, 0x64})});
    auto changed = [&](std::size_t index, std::uint8_t value) {
        Bytes bytes = valid;
        bytes[index] = value;
        return bytes;
    };
    const Bytes cases[] = {
        {},
        Bytes(valid.begin(), valid.begin() + 13),
        changed(0, 'm'),
        changed(3, 'D'),
        changed(7, 7),
        changed(4, 1),
        Bytes{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P', 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& smf : cases) {
        SCOPED_TRACE(hex(smf));
        const Bytes clip = build(smf);
        EXPECT_TRUE(clip.empty());
        EXPECT_EQ(MIDI2ClipBuilder::summary(clip), (MIDI2ClipBuildSummary{0, 0, 0}));
        EXPECT_FALSE(MIDI2ClipBuilder::summary(clip).isPlayableCompanion());
    }
    // The header alone passes the tests: the framing words without any packet.
    const Bytes headerOnly(valid.begin(), valid.begin() + 14);
    const Bytes clip = build(headerOnly);
    EXPECT_EQ(hexWords(wordsOf(clip)), hexWords(framed(0x00300060, {})));
    EXPECT_EQ(MIDI2ClipBuilder::summary(clip), (MIDI2ClipBuildSummary{56, 12, 0}));
    EXPECT_FALSE(MIDI2ClipBuilder::summary(clip).isPlayableCompanion());
}

TEST(MIDI2ClipBuilder, SummaryMeasuresAnyBytes) {
    const Bytes signature{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};
    auto withTail = [&](Bytes tail) {
        Bytes data = signature;
        data.insert(data.end(), tail.begin(), tail.end());
        return data;
    };
    struct Case {
        Bytes clip;
        MIDI2ClipBuildSummary summary;
        bool playable;
    };
    const Case cases[] = {
        {Bytes(signature.begin(), signature.begin() + 7), {7, 0, 0}, false},
        {Bytes{'X', 'M', 'F',  '2', 'C', 'L', 'I',  'P', 0x20, 0, 0,    0, 0x20, 0,
               0,   0,   0x20, 0,   0,   0,   0x20, 0,   0,    0, 0x20, 0, 0,    0},
         {28, 0, 0},
         false},
        {signature, {8, 0, 0}, false},
        // Only the top nibble of each word's first byte counts; a trailing partial word is not a word.
        {withTail({0x2F, 0, 0, 0, 0x12, 0x20, 0x20, 0x20, 0x30, 0, 0, 0, 0x20, 0, 0}), {23, 3, 1}, false},
        {withTail({0, 0, 0, 0, 0x20, 0x90, 0x3C, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         {28, 5, 1},
         true},
        {withTail({0x20, 0x90, 0x3C, 0x64, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         {27, 4, 2},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.clip));
        EXPECT_EQ(MIDI2ClipBuilder::summary(c.clip), c.summary);
        EXPECT_EQ(MIDI2ClipBuilder::summary(c.clip).isPlayableCompanion(), c.playable);
    }
}

TEST(MIDI2ClipBuilder, WordBuilders) {
    EXPECT_EQ(MIDI2ClipBuilder::midi1ChannelVoiceUMP(0xC3, 0x05, 0x00), 0x20C30500u);
    EXPECT_EQ(MIDI2ClipBuilder::midi1ChannelVoiceUMP(0x80, 0x00, 0x00), 0x20800000u);
    EXPECT_EQ(MIDI2ClipBuilder::midi1ChannelVoiceUMP(0xEF, 0x7F, 0x7F), 0x20EF7F7Fu);
    for (int status : {0x00, 0x7F, 0xF0, 0xF7, 0xFF}) {
        EXPECT_FALSE(MIDI2ClipBuilder::midi1ChannelVoiceUMP(static_cast<std::uint8_t>(status), 1, 2))
            << status;
    }
    EXPECT_EQ(MIDI2ClipBuilder::deltaClockstamp(0), 0x00400000u);
    EXPECT_EQ(MIDI2ClipBuilder::deltaClockstamp(0xFFFFF), 0x004FFFFFu);
    EXPECT_EQ(MIDI2ClipBuilder::deltaClockstampTicksPerQuarterNote(480), 0x003001E0u);
    EXPECT_EQ(MIDI2ClipBuilder::umpStream(0x20), 0xF0200000u);
    EXPECT_EQ(MIDI2ClipBuilder::umpStream(0x21), 0xF0210000u);
    EXPECT_EQ(MIDI2ClipBuilder::noop(), 0u);
}

} // namespace
} // namespace parvel
