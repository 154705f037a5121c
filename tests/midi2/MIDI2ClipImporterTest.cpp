/*
 * Checks how a MIDI 2.0 clip, given as 32-bit words, becomes a Standard MIDI File plus a summary,
 * or an error. A typical test builds the words with join and repeated, wraps them with clipOf,
 * imports them through importOrFail and parses the bytes back with readSMF. The parsed events
 * carry absolute ticks, and meta events appear without their length byte. Track 0 holds tempo and
 * time signature, channel tracks follow from index 1, and channelEvents strips the meta events
 * from them. The byte converters are also tested directly, one packet at a time or with plain
 * numbers.
 */
#include "midi2/MIDI2ClipImporter.h"

#include "ClipTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace parvel {
namespace {

using cliptest::clipOf;
using cliptest::hex;
using cliptest::hexWords;
using cliptest::readSMF;
using cliptest::SMFEvent;
using MIDI2ClipImporter::importPlayableSMF;
using Words = std::vector<std::uint32_t>;

// A clip starts only on this exact packet. A non-zero payload word makes it an unsupported packet
// that does not reset the time base, as StartOfClipWithPayloadDoesNotStart checks.
const Words kStart{0xF0200000, 0, 0, 0};
const Words kEnd{0xF0210000, 0, 0, 0};

// Parts are appended in argument order with nothing between them, so a packet's words must be
// complete within a part or continue directly in the next one.
Words join(std::initializer_list<Words> parts) {
    Words all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps long runs of Delta Clockstamps short to write. 4096 of the largest ones nearly fill a
// 32-bit tick.
Words repeated(std::uint32_t word, std::size_t count) {
    return Words(count, word);
}

// Builds a packet without going through the clip reader, for the converters that take a single
// packet. The words must fit the packet's storage; the callers here pass one or two.
UMPPacket packetOf(const Words& words) {
    UMPPacket p;
    for (std::size_t i = 0; i < words.size(); ++i) {
        p.storage[i] = words[i];
    }
    p.wordCount = static_cast<std::uint8_t>(words.size());
    return p;
}

// Returns a value, so it cannot use ASSERT macros, which need a void function. It records a
// non-fatal failure and returns an empty result instead, and the calling test runs on; that is why
// callers assert the track count before they index into the tracks.
MIDI2ClipImportResult importOrFail(const Words& words) {
    const auto result = importPlayableSMF(clipOf(words));
    if (!result) {
        ADD_FAILURE() << "import failed: " << result.error().description() << " for " << hexWords(words);
        return {};
    }
    return result.value();
}

// The events of a channel track without its name and end of track.
std::vector<SMFEvent> channelEvents(const std::vector<SMFEvent>& track) {
    std::vector<SMFEvent> events;
    for (const auto& e : track) {
        // 0xFF marks every meta event, so this also drops the empty text events that bridge wide
        // gaps. Ticks are absolute, so the remaining events keep their correct times.
        if (e.bytes[0] != 0xFF) {
            events.push_back(e);
        }
    }
    return events;
}

// The one test that spells out the raw file: header, chunk lengths, delta times and meta lengths.
// The chunk lengths can be checked by hand: 7 + 8 + 4 = 19 = 0x13 for the conductor track and 8 +
// 8 + 4 = 20 = 0x14 for the channel track.
TEST(MIDI2ClipImporter, WritesTheWholeFormatOneFile) {
    const auto result = importOrFail(join({{0x00300060, 0x00400000},
                                           kStart,
                                           {0x00400000, 0x20903C64, 0x00400060, 0x20803C40, 0x00400000},
                                           kEnd}));
    const Bytes expected{
        'M',  'T',  'h',  'd',  0,    0,    0,    6,    0, 1, 0, 2, 0, 0x60, //
        'M',  'T',  'r',  'k',  0,    0,    0,    0x13,                      //
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                            // 500000 µs
        0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,                      // 4/4
        0x00, 0xFF, 0x2F, 0x00,                                              //
        'M',  'T',  'r',  'k',  0,    0,    0,    0x14,                      //
        0x00, 0xFF, 0x03, 0x04, 'C',  'h',  ' ',  '1',                       //
        0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40,                      //
        0x00, 0xFF, 0x2F, 0x00,                                              //
    };
    // Comparing hex text instead of byte vectors makes a mismatch readable in the failure message.
    EXPECT_EQ(hex(result.smfData), hex(expected));

    MIDI2ClipImportSummary summary;
    // The nine packets are two notes, four Delta Clockstamps, and the DCTPQ, Start of Clip and End
    // of Clip. Those last three appear only in the total, neither as imported nor as unsupported.
    summary.totalPackets = 9;
    summary.importedPackets = 2;
    summary.deltaClockstampPackets = 4;
    summary.midi1ChannelVoicePackets = 2;
    summary.ticksPerQuarterNote = 96;
    // Counts channel tracks only. The file header declares 2, because it includes the conductor
    // track.
    summary.trackCount = 1;
    summary.groups = {0};
    // Groups and channels are zero-based here, but debugDescription prints them from 1, so {0,
    // {0}} becomes G1[1].
    summary.channelsByGroup = {{0, {0}}};
    EXPECT_EQ(result.summary, summary);
    EXPECT_EQ(result.summary.debugDescription(),
              "packets 9; imported 2; MIDI1 UMP 2; MIDI2 down-converted 0/0; "
              "flex tempo 0; flex time 0; unsupported 0; tracks 1; tpq 96; "
              "groups G1[1]");
}

// Feeds one packet of nearly every kind so that the counters can be balanced: 5 imported + 20
// unsupported + 1 Delta Clockstamp + 3 uncounted (DCTPQ, Start, End) = 29. A packet kind that
// moves from one category to another must keep this sum.
TEST(MIDI2ClipImporter, CountsEveryPacketKind) {
    const Words words = join({
        {0x00300078},                   // DCTPQ 120, no counter
        {0x00000000},                   // NOOP: unsupported
        {0x00100000},                   // JR clock: unsupported
        {0x00700000},                   // reserved utility status: unsupported
        kStart,                         //
        {0x10F80000},                   // system real time: unsupported
        {0x20903C64},                   // MIDI 1.0 note on: imported
        {0x20F80000},                   // MIDI 1.0 with a system status: unsupported
        {0x30010000, 0},                // 7-bit system exclusive: unsupported
        {0x40903C00, 0xFFFF0000},       // MIDI 2.0 note on: down-converted
        {0x40200000, 0x12345678},       // MIDI 2.0 registered controller: unsupported
        {0x50000000, 0, 0, 0},          // 128-bit data: unsupported
        {0x60000000},                   // reserved types: unsupported
        {0x70000000},                   //
        {0x80000000, 0},                //
        {0x90000000, 0},                //
        {0xA0000000, 0},                //
        {0xB0000000, 0, 0},             //
        {0xC0000000, 0, 0},             //
        {0xE0000000, 0, 0, 0},          //
        {0xD0100000, 50000000, 0, 0},   // flex tempo: imported
        {0xD0100001, 0x03030800, 0, 0}, // flex time signature 3/8: imported
        {0xD0100001, 0x00020800, 0, 0}, // numerator 0: unsupported
        {0xD0100005, 0, 0, 0},          // flex key signature: unsupported
        {0xF0010000, 0, 0, 0},          // other stream message: unsupported
        {0xF0200000, 1, 0, 0},          // not quite a Start of Clip: unsupported
        {0x00400010},                   // Delta Clockstamp
        {0x21C51300},                   // group 1 program change: imported
        kEnd,                           //
    });
    const auto result = importOrFail(words);

    MIDI2ClipImportSummary summary;
    summary.totalPackets = 29;
    summary.importedPackets = 5;
    summary.unsupportedPackets = 20;
    summary.deltaClockstampPackets = 1;
    // Counts by message type, not by success: the two imported packets plus 0x20F80000, which is
    // also counted as unsupported.
    summary.midi1ChannelVoicePackets = 3;
    // Both MIDI 2.0 packets count here, while only the note on reaches the down-converted count
    // below. The description prints the pair as 1/2.
    summary.midi2ChannelVoicePackets = 2;
    summary.midi2ChannelVoiceDownConverted = 1;
    summary.flexTempoPackets = 1;
    // Only accepted packets count. The one with numerator 0 adds to the unsupported count instead.
    summary.flexTimeSignaturePackets = 1;
    summary.ticksPerQuarterNote = 120;
    summary.trackCount = 2;
    summary.groups = {0, 1};
    summary.channelsByGroup = {{0, {0}}, {1, {5}}};
    EXPECT_EQ(result.summary, summary);
    EXPECT_EQ(result.summary.debugDescription(),
              "packets 29; imported 5; MIDI1 UMP 3; MIDI2 down-converted 1/2; flex tempo 1; flex time 1; "
              "unsupported 20; tracks 2; tpq 120; groups G1[1] G2[6]");

    const auto smf = readSMF(result.smfData);
    ASSERT_EQ(smf.tracks.size(), 3u);
    // The clip's own tempo and meter at tick 0 take the place of the defaults. In 3/8 the
    // denominator is stored as a power of two, so the second 0x03 means 2^3 = 8.
    EXPECT_EQ(smf.tracks[0], (std::vector<SMFEvent>{{0, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
                                                    {0, {0xFF, 0x58, 0x03, 0x03, 0x18, 0x08}},
                                                    {0, {0xFF, 0x2F}}}));
    EXPECT_EQ(channelEvents(smf.tracks[1]),
              (std::vector<SMFEvent>{{0, {0x90, 0x3C, 0x64}}, {0, {0x90, 0x3C, 0x7F}}}));
    // The tick is the 0x10 of the Delta Clockstamp before it. A program change has a single data
    // byte, so the last byte of the word is not written.
    EXPECT_EQ(channelEvents(smf.tracks[2]), (std::vector<SMFEvent>{{16, {0xC5, 0x13}}}));
}

// The packets arrive in scrambled order to show that the track order comes from group and channel,
// not from first appearance. Group 16 channel 16 gets one MIDI 1.0 and one MIDI 2.0 note, and both
// land in the same track.
TEST(MIDI2ClipImporter, TracksFollowGroupThenChannelWithTheirNames) {
    const auto result = importOrFail(
        join({kStart,
              {0x2F9F3C64, 0x22903C64, 0x20993C64, 0x20903C64, 0x4F9F3C00, 0x80000000, 0x20993C00},
              kEnd}));
    const auto smf = readSMF(result.smfData);
    EXPECT_EQ(smf.format, 1);
    EXPECT_EQ(smf.declaredTracks, 5);
    ASSERT_EQ(smf.tracks.size(), 5u);
    // Names count from 1 and leave out the group for the first group.
    const char* names[] = {"Ch 1", "Ch 10", "Group 3 Ch 1", "Group 16 Ch 16"};
    // Channel 10 has two events because a MIDI 1.0 note on with velocity 0 is kept as an event of
    // its own.
    const std::size_t eventCounts[] = {1, 2, 1, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        // Skips the conductor track at index 0.
        const auto& track = smf.tracks[i + 1];
        ASSERT_FALSE(track.empty());
        Bytes nameEvent{0xFF, 0x03};
        // strlen leaves out the terminating zero, which is not part of the track name in the file.
        nameEvent.insert(nameEvent.end(), names[i], names[i] + std::strlen(names[i]));
        EXPECT_EQ(track.front(), (SMFEvent{0, nameEvent}));
        EXPECT_EQ(track.back(), (SMFEvent{0, {0xFF, 0x2F}}));
        EXPECT_EQ(channelEvents(track).size(), eventCounts[i]);
    }
    EXPECT_EQ(result.summary.trackCount, 4);
    EXPECT_EQ(result.summary.groups, (std::vector<std::uint8_t>{0, 2, 15}));
    EXPECT_EQ(result.summary.channelsByGroup,
              (std::map<std::uint8_t, std::vector<std::uint8_t>>{{0, {0, 9}}, {2, {0}}, {15, {15}}}));
    EXPECT_NE(result.summary.debugDescription().find("; groups G1[1,10] G3[1] G16[16]"), std::string::npos);
}

// Fills the summary by hand, so only the formatting is tested. The numbers do not have to add up.
TEST(MIDI2ClipImportSummary, DebugDescriptionOfTwoGroups) {
    MIDI2ClipImportSummary summary;
    summary.totalPackets = 12;
    summary.importedPackets = 7;
    summary.unsupportedPackets = 3;
    // The description has no field for Delta Clockstamps; an odd value like 99 would stand out if
    // it leaked into the text.
    summary.deltaClockstampPackets = 99;
    summary.midi1ChannelVoicePackets = 4;
    summary.midi2ChannelVoicePackets = 3;
    summary.midi2ChannelVoiceDownConverted = 2;
    summary.flexTempoPackets = 1;
    summary.flexTimeSignaturePackets = 0;
    summary.ticksPerQuarterNote = 480;
    summary.trackCount = 3;
    summary.groups = {0, 1};
    summary.channelsByGroup = {{0, {0, 9}}, {1, {2}}};
    EXPECT_EQ(summary.debugDescription(), "packets 12; imported 7; MIDI1 UMP 4; MIDI2 down-converted 2/3; "
                                          "flex tempo 1; flex time 0; unsupported 3; tracks 3; tpq 480; "
                                          "groups G1[1,10] G2[3]");
}

struct TimingCase {
    const char* name;
    Words words;
    std::vector<SMFEvent> events; // of the one channel track
    // GoogleTest finds this by argument-dependent lookup and uses it to print the parameter.
    // Without it, a failure would show the struct as raw bytes.
    friend void PrintTo(const TimingCase& c, std::ostream* out) {
        *out << c.name << ": " << hexWords(c.words);
    }
};

class ImportTiming : public ::testing::TestWithParam<TimingCase> {};

// Each case uses a single group and channel, hence exactly two tracks: conductor and channel.
TEST_P(ImportTiming, PlacesEventsRelativeToTheLatestStartOfClip) {
    const auto& c = GetParam();
    const auto smf = readSMF(importOrFail(c.words).smfData);
    ASSERT_EQ(smf.tracks.size(), 2u);
    EXPECT_EQ(channelEvents(smf.tracks[1]), c.events);
}

// Ticks count from the latest Start of Clip, and whatever lies outside a started clip goes to tick
// 0. HeaderDeltaIsTheBase has 480 before the start and 960 after it, and the note lands on 960,
// not 1440. SecondStartOfClipRebases leaves the first note at 100 and puts the second at 5, so the
// later note is written first. Events are therefore sorted by tick, and EqualTicksKeepClipOrder
// requires that sort to be stable. In the last case 4096 * 1048575 + 4095 is exactly 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportTiming,
    ::testing::Values(
        TimingCase{"AllBeforeStartOfClip",
                   {0x00400064, 0x20903C64, 0x00400064, 0x20803C00},
                   {{0, {0x90, 0x3C, 0x64}}, {0, {0x80, 0x3C, 0x00}}}},
        TimingCase{"HeaderDeltaIsTheBase",
                   join({{0x004001E0}, kStart, {0x004003C0, 0x20903C64}}),
                   {{960, {0x90, 0x3C, 0x64}}}},
        TimingCase{"LargestDeltaClockstampsAdd",
                   join({kStart, repeated(0x004FFFFF, 3), {0x20903C64}}),
                   {{3 * 1048575u, {0x90, 0x3C, 0x64}}}},
        TimingCase{"AfterEndOfClipAtZero",
                   join({kStart, {0x0040000A, 0x20903C64}, kEnd, {0x0040000A, 0x20903D64}}),
                   {{0, {0x90, 0x3D, 0x64}}, {10, {0x90, 0x3C, 0x64}}}},
        TimingCase{"SecondStartOfClipRebases",
                   join({kStart, {0x00400064, 0x20903C64}, kStart, {0x00400005, 0x20903D64}}),
                   {{5, {0x90, 0x3D, 0x64}}, {100, {0x90, 0x3C, 0x64}}}},
        TimingCase{"StartOfClipWithPayloadDoesNotStart",
                   {0xF0200000, 0, 0, 1, 0x0040000A, 0x20903C64},
                   {{0, {0x90, 0x3C, 0x64}}}},
        TimingCase{"EqualTicksKeepClipOrder",
                   join({kStart, {0x00400007, 0x20B00701, 0x20B00702, 0x20B00703, 0x00400000, 0x20B00704}}),
                   {{7, {0xB0, 0x07, 0x01}},
                    {7, {0xB0, 0x07, 0x02}},
                    {7, {0xB0, 0x07, 0x03}},
                    {7, {0xB0, 0x07, 0x04}}}},
        // The largest tick a clip can reach is wider than an SMF delta time; the gap is bridged by empty
        // text events so the file stays readable.
        TimingCase{"GapWiderThanAnSMFDelta",
                   join({kStart, {0x20903C64}, repeated(0x004FFFFF, 4096), {0x00400FFF, 0x20803C00}}),
                   {{0, {0x90, 0x3C, 0x64}}, {0xFFFFFFFFu, {0x80, 0x3C, 0x00}}}}),
    [](const auto& testCase) { return testCase.param.name; });

// An SMF delta time holds at most 0x0FFFFFFF, so fillers sit at multiples of that value. The
// fifteenth is at 0xEFFFFFF1, which leaves 0x0FFFF00F for the note, small enough for one delta.
// Unlike the timing table, this test compares the whole track and so sees the fillers.
TEST(MIDI2ClipImporter, BridgesAWideGapWithEmptyTextEvents) {
    const auto result = importOrFail(join({kStart, repeated(0x004FFFFF, 4096), {0x20903C64}}));
    const auto smf = readSMF(result.smfData);
    ASSERT_EQ(smf.tracks.size(), 2u);
    // 4294963200, or 0xFFFFF000. The unsigned suffixes matter, since the product does not fit a
    // 32-bit signed int.
    const std::uint32_t tick = 4096u * 1048575u;
    EXPECT_EQ(smf.tracks[1], (std::vector<SMFEvent>{{0, {0xFF, 0x03, 'C', 'h', ' ', '1'}},
                                                    {0x0FFFFFFF, {0xFF, 0x01}},
                                                    {0x1FFFFFFE, {0xFF, 0x01}},
                                                    {0x2FFFFFFD, {0xFF, 0x01}},
                                                    {0x3FFFFFFC, {0xFF, 0x01}},
                                                    {0x4FFFFFFB, {0xFF, 0x01}},
                                                    {0x5FFFFFFA, {0xFF, 0x01}},
                                                    {0x6FFFFFF9, {0xFF, 0x01}},
                                                    {0x7FFFFFF8, {0xFF, 0x01}},
                                                    {0x8FFFFFF7, {0xFF, 0x01}},
                                                    {0x9FFFFFF6, {0xFF, 0x01}},
                                                    {0xAFFFFFF5, {0xFF, 0x01}},
                                                    {0xBFFFFFF4, {0xFF, 0x01}},
                                                    {0xCFFFFFF3, {0xFF, 0x01}},
                                                    {0xDFFFFFF2, {0xFF, 0x01}},
                                                    {0xEFFFFFF1, {0xFF, 0x01}},
                                                    {tick, {0x90, 0x3C, 0x64}},
                                                    {tick, {0xFF, 0x2F}}}));
}

TEST(MIDI2ClipImporter, TickOverflowEndsTheImport) {
    // Reaches 0xFFFFFFFF, the last tick that is allowed.
    const Words fits = join({kStart, repeated(0x004FFFFF, 4096), {0x00400FFF, 0x20903C64}});
    EXPECT_TRUE(importPlayableSMF(clipOf(fits)));

    // One tick more than above: 0xFFFFF000 + 0x1000 = 0x100000000. The playable note in front
    // shows that an overflow fails the whole import instead of returning the events found so far.
    const Words overflows =
        join({{0x20903C64}, kStart, repeated(0x004FFFFF, 4096), {0x00401000, 0x20903C64}});
    const auto result = importPlayableSMF(clipOf(overflows));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), MIDI2ClipImportError::tickOverflow());

    // The reader's framing comes first.
    Words truncated = overflows;
    // Message type 4 takes two words and only one is left, which gives the 4, 2, 1 in the expected
    // error. The overflow sits earlier in the words, yet truncation is reported, so the framing of
    // the entire clip is checked before ticks are added up.
    truncated.push_back(0x40903C00);
    ASSERT_FALSE(importPlayableSMF(clipOf(truncated)));
    EXPECT_EQ(importPlayableSMF(clipOf(truncated)).error(), MIDI2ClipImportError::truncatedPacket(4, 2, 1));
}

TEST(MIDI2ClipImporter, DivisionComesFromTheLastNonZeroDCTPQ) {
    struct Case {
        Words words;
        // The value as written to the file, after any halving. The summary must report the same
        // number.
        std::uint16_t division;
        std::uint32_t tick;
    };
    // Without a non-zero DCTPQ the division is 480. When a division is halved the ticks are halved
    // too, rounding down: 0xFFFF becomes 0x7FFF and tick 3 becomes 1. 0x8000 is the smallest value
    // that is halved, and 0x7FFF the largest that is kept.
    const Case cases[] = {
        {join({{0x00300060}, kStart, {0x00400060, 0x20903C64}}), 96, 96},
        {join({{0x00300000}, kStart, {0x00400060, 0x20903C64}}), 480, 96},
        {join({kStart, {0x00400060, 0x20903C64}}), 480, 96},
        // Later DCTPQs win without rescaling earlier ticks; zero is ignored.
        {join({{0x00300060}, kStart, {0x00400060, 0x20903C64, 0x003003C0, 0x00300000}}), 960, 96},
        // Bit 15 of an SMF division means SMPTE timing: finer clips are written at half resolution.
        {join({{0x0030FFFF}, kStart, {0x00400003, 0x20903C64}}), 0x7FFF, 1},
        {join({{0x00308000}, kStart, {0x0040FFFF, 0x20903C64}}), 0x4000, 0x7FFF},
        {join({{0x00307FFF}, kStart, {0x00400003, 0x20903C64}}), 0x7FFF, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexWords(c.words));
        const auto result = importOrFail(c.words);
        EXPECT_EQ(result.summary.ticksPerQuarterNote, c.division);
        const auto smf = readSMF(result.smfData);
        EXPECT_EQ(smf.division, c.division);
        ASSERT_EQ(smf.tracks.size(), 2u);
        EXPECT_EQ(channelEvents(smf.tracks[1]), (std::vector<SMFEvent>{{c.tick, {0x90, 0x3C, 0x64}}}));
    }
}

// The error is the same whether the clip is empty, has only a header, or holds nothing but
// unsupported packets. Tempo and time signature are imported but do not count as playable, so a
// clip with only those fails as well.
TEST(MIDI2ClipImporter, NoPlayableEvents) {
    const Words cases[] = {
        {},
        {0x00300060, 0x00400000},
        join({kStart, {0xD0100000, 50000000, 0, 0, 0xD0100001, 0x04020800, 0, 0}, kEnd}),
        {0x00000000, 0x20F80000, 0x20700000, 0x40200000, 0, 0x4F600000, 0, 0x10F80000, 0x30010000, 0},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(hexWords(words));
        const auto result = importPlayableSMF(clipOf(words));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), MIDI2ClipImportError::noPlayableEvents());
        EXPECT_EQ(result.error().description(),
                  "MIDI 2.0 clip did not contain playable channel voice events.");
    }
}

struct MIDI1Case {
    std::uint32_t word;
    // nullopt stands for a status outside 0x80 to 0xEF.
    std::optional<Bytes> bytes;
};

// Message type and group are dropped, and the status byte keeps its channel. Program change and
// channel pressure give two bytes, so the 0x99 in 0x20C50599 disappears; the other statuses give
// three.
TEST(MIDI2ClipImporter, MIDI1ChannelVoiceBytes) {
    const MIDI1Case cases[] = {
        {0x20903C64, Bytes{0x90, 0x3C, 0x64}},
        {0x2F8A7F00, Bytes{0x8A, 0x7F, 0x00}},
        {0x20A13C22, Bytes{0xA1, 0x3C, 0x22}},
        {0x20B20740, Bytes{0xB2, 0x07, 0x40}},
        {0x20C50599, Bytes{0xC5, 0x05}},
        {0x20DF6077, Bytes{0xDF, 0x60}},
        {0x20E00040, Bytes{0xE0, 0x00, 0x40}},
        {0x2090FFFF, Bytes{0x90, 0x7F, 0x7F}}, // data bytes are masked to 7 bits
        {0x20F80000, std::nullopt},
        {0x20F0FFFF, std::nullopt},
        {0x207F1234, std::nullopt},
        {0x20000000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexWords({c.word}));
        EXPECT_EQ(MIDI2ClipImporter::midi1ByteStream(packetOf({c.word})), c.bytes);
    }
}

struct DownConversionCase {
    std::uint32_t word0;
    std::uint32_t word1;
    Bytes bytes; // empty: unsupported
};

// Velocity, pressure and controller values keep their top 7 bits: 0x6400 >> 9 = 0x32. A note on
// that would reach 0 is raised to 1, because MIDI 1.0 reads velocity 0 as a note off; the
// controller value 0x01FFFFFF does become 0. Pitch bend is not a plain shift: 0x80000000 >> 18
// would be 8192 and 0x00040002 >> 18 would be 1, but 8191 and 0 are expected, which matches
// scaling by 16383 / 0xFFFFFFFF and rounding down.
TEST(MIDI2ClipImporter, DownConversionTable) {
    const DownConversionCase cases[] = {
        {0x40803C00, 0x80000000, {0x80, 0x3C, 0x40}},
        {0x40903C00, 0x00000000, {0x90, 0x3C, 0x01}}, // note on velocity 0 stays a note on
        {0x40903C00, 0xFFFF0000, {0x90, 0x3C, 0x7F}},
        {0x40903C00, 0x01FF0000, {0x90, 0x3C, 0x01}},
        {0x40903C00, 0x0200FFFF, {0x90, 0x3C, 0x01}}, // attribute data is dropped
        {0x4099BC03, 0x64000000, {0x99, 0x3C, 0x32}}, // note number masked; attribute type ignored
        {0x40A53C00, 0xFE000000, {0xA5, 0x3C, 0x7F}},
        {0x40BF0700, 0x80000000, {0xBF, 0x07, 0x40}},
        {0x40B00A00, 0x01FFFFFF, {0xB0, 0x0A, 0x00}},
        {0x40C30001, 0x85000000, {0xC3, 0x05}}, // bank valid flag and bank bytes ignored
        {0x40D00000, 0x7FFFFFFF, {0xD0, 0x3F}},
        {0x40E00000, 0x00000000, {0xE0, 0x00, 0x00}},
        {0x40E00000, 0x80000000, {0xE0, 0x7F, 0x3F}}, // 8191
        {0x40E00000, 0xFFFFFFFF, {0xE0, 0x7F, 0x7F}}, // 16383
        {0x40E00000, 0x00040002, {0xE0, 0x00, 0x00}},
        {0x40000000, 0, {}},
        {0x40110000, 0, {}},
        {0x40250000, 0, {}},
        {0x40300000, 0, {}},
        {0x40400000, 0, {}},
        {0x405A0000, 0, {}},
        {0x40600000, 0, {}},
        {0x40700000, 0, {}},
        {0x40FF0000, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexWords({c.word0, c.word1}));
        const auto converted = MIDI2ClipImporter::downConvertedMIDI1Bytes(packetOf({c.word0, c.word1}));
        if (c.bytes.empty()) {
            ASSERT_FALSE(converted);
            // The cast cuts off message type and group, so the error carries status and channel
            // together: 0x405A0000 gives 0x5A.
            const auto status = static_cast<std::uint8_t>(c.word0 >> 16);
            EXPECT_EQ(converted.error(), MIDI2ClipImportError::unsupportedMIDI2ChannelVoiceStatus(status));
        } else {
            ASSERT_TRUE(converted) << converted.error().description();
            EXPECT_EQ(hex(converted.value()), hex(c.bytes));
        }
    }
}

// Tempo is limited to 1 through 0xFFFFFF, the range of its three data bytes without zero. These
// are the raw event bytes, including the length byte that readSMF leaves out.
TEST(MIDI2ClipImporter, MetaEventBytes) {
    const std::pair<std::uint32_t, Bytes> tempos[] = {
        {500000, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},    {0, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}},
        {1, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x01}},         {0xFFFFFF, {0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
        {0x1000000, {0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& [microseconds, bytes] : tempos) {
        EXPECT_EQ(MIDI2ClipImporter::tempoMetaEvent(microseconds), bytes) << microseconds;
    }
    // The second argument is the power of two of the denominator, so this is 6/8. The 0x18 is not
    // an argument; it is the same in every time signature these tests expect.
    EXPECT_EQ(MIDI2ClipImporter::timeSignatureMetaEvent(6, 3, 0),
              (Bytes{0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x00}));
}

struct FlexCase {
    const char* name;
    Words packet;
    // A default stays at tick 0 only if the clip has no accepted event of that kind. An accepted
    // tempo therefore removes the default tempo even though it comes later, at tick 9.
    std::vector<SMFEvent> conductor; // without end of track
};

TEST(MIDI2ClipImporter, FlexTempoAndTimeSignature) {
    const SMFEvent defaultTempo{0, {0xFF, 0x51, 0x07, 0xA1, 0x20}};
    const SMFEvent defaultMeter{0, {0xFF, 0x58, 0x04, 0x02, 0x18, 0x08}};
    auto tempo = [](std::uint32_t tick, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        return SMFEvent{tick, {0xFF, 0x51, a, b, c}};
    };
    // The tempo word counts units of 10 ns, so 50000000 / 100 = 500000 µs. 50 is only half a
    // microsecond and gives the minimum of 1, while 0xFFFFFFFF / 100 is above 0xFFFFFF and is
    // capped. For time signatures the denominator power may be 7 but not 8, and the numerator may
    // not be 0.
    const FlexCase cases[] = {
        {"HalfSecond", {0xD0100000, 50000000, 0, 0}, {defaultMeter, tempo(9, 0x07, 0xA1, 0x20)}},
        {"Fifty", {0xD0100000, 50, 0, 0}, {defaultMeter, tempo(9, 0, 0, 1)}},
        {"Zero", {0xD0100000, 0, 0, 0}, {defaultMeter, tempo(9, 0, 0, 1)}},
        {"Largest", {0xD0100000, 0xFFFFFFFF, 0, 0}, {defaultMeter, tempo(9, 0xFF, 0xFF, 0xFF)}},
        {"AnyGroupAndChannelField", {0xD31F0000, 50000000, 0, 0}, {defaultMeter, tempo(9, 0x07, 0xA1, 0x20)}},
        {"ChannelAddressed", {0xD0000000, 50000000, 0, 0}, {defaultTempo, defaultMeter}},
        {"NotComplete", {0xD0500000, 50000000, 0, 0}, {defaultTempo, defaultMeter}},
        {"OtherBank", {0xD0100100, 50000000, 0, 0}, {defaultTempo, defaultMeter}},
        {"SevenEight",
         {0xD0100001, 0x07030800, 0, 0},
         {defaultTempo, {9, {0xFF, 0x58, 0x07, 0x03, 0x18, 0x08}}}},
        {"NoThirtySeconds",
         {0xD0100001, 0x02070000, 0, 0},
         {defaultTempo, {9, {0xFF, 0x58, 0x02, 0x07, 0x18, 0x00}}}},
        {"NumeratorZero", {0xD0100001, 0x00020800, 0, 0}, {defaultTempo, defaultMeter}},
        {"DenominatorTooSmall", {0xD0100001, 0x04080800, 0, 0}, {defaultTempo, defaultMeter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The note at the end is needed because a clip without a channel event does not import. It
        // is also the one packet that counts as imported when the flex packet is rejected.
        const auto result = importOrFail(join({kStart, {0x00400009}, c.packet, {0x20903C64}}));
        const auto smf = readSMF(result.smfData);
        ASSERT_EQ(smf.tracks.size(), 2u);
        auto conductor = smf.tracks[0];
        ASSERT_FALSE(conductor.empty());
        EXPECT_EQ(conductor.back().bytes, (Bytes{0xFF, 0x2F}));
        // The end of track has just been checked, so it is removed here to keep it out of the
        // table.
        conductor.pop_back();
        EXPECT_EQ(conductor, c.conductor);
        // A rejected packet leaves both defaults in place, so the expected track itself tells
        // whether the packet counts as imported or unsupported.
        const bool accepted = c.conductor != std::vector<SMFEvent>{defaultTempo, defaultMeter};
        EXPECT_EQ(result.summary.importedPackets, accepted ? 2 : 1);
        EXPECT_EQ(result.summary.unsupportedPackets, accepted ? 0 : 1);
    }
}

// At tick 16 the clip gives the time signature first and then two tempos. The file puts both
// tempos first, in clip order and without merging them: 600000 µs (0x0927C0), then 400000 µs
// (0x061A80). The second time signature stays behind the first because its tick is higher, so tick
// is compared before kind.
TEST(MIDI2ClipImporter, ConductorOrdersTempoBeforeTimeSignatureAtEqualTicks) {
    const auto result =
        importOrFail(join({kStart,
                           {0x00400010, 0xD0100001, 0x03020800, 0, 0, 0xD0100000, 60000000, 0, 0, 0xD0100000,
                            40000000, 0, 0, 0x00400010, 0xD0100001, 0x05020800, 0, 0, 0x20903C64}}));
    const auto smf = readSMF(result.smfData);
    ASSERT_EQ(smf.tracks.size(), 2u);
    EXPECT_EQ(smf.tracks[0], (std::vector<SMFEvent>{{16, {0xFF, 0x51, 0x09, 0x27, 0xC0}},
                                                    {16, {0xFF, 0x51, 0x06, 0x1A, 0x80}},
                                                    {16, {0xFF, 0x58, 0x03, 0x02, 0x18, 0x08}},
                                                    {32, {0xFF, 0x58, 0x05, 0x02, 0x18, 0x08}},
                                                    {32, {0xFF, 0x2F}}}));
    EXPECT_EQ(result.summary.flexTempoPackets, 2);
    EXPECT_EQ(result.summary.flexTimeSignaturePackets, 2);
}

} // namespace
} // namespace parvel
