#include "midi/SMFTrackEventWalker.h"
#include "support/SMFTestBytes.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>

namespace parvel {
namespace {

using SMFTrackEventWalker::trackChunks;
using SMFTrackEventWalker::walkTrack;

using testsupport::hex;

struct Seen {
    std::uint64_t tick;
    std::uint8_t status;
    std::uint8_t metaType;
    std::int64_t dataStart;
    std::int64_t dataEnd;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{tick " << s.tick << " status " << int(s.status) << " meta " << int(s.metaType) << " ["
               << s.dataStart << "," << s.dataEnd << ")}";
}

std::vector<Seen> walkAll(const Bytes& track, SMFMalformedEventPolicy policy) {
    std::vector<Seen> seen;
    walkTrack(track, 0, static_cast<std::int64_t>(track.size()), policy, [&](const SMFTimedTrackEvent& e) {
        seen.push_back({e.tick, e.status, e.metaType, e.dataStart, e.dataEnd});
        return SMFTrackWalkDecision::proceed;
    });
    return seen;
}

struct WalkCase {
    const char* name;
    Bytes track;
    std::vector<Seen> stop;
    std::vector<Seen> skip;
    friend void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name << ": " << hex(c.track); }
};

class WalkerCases : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkerCases, ReportsExactlyTheWellFormedEvents) {
    const auto& c = GetParam();
    SCOPED_TRACE(hex(c.track));
    EXPECT_EQ(walkAll(c.track, SMFMalformedEventPolicy::stop), c.stop);
    EXPECT_EQ(walkAll(c.track, SMFMalformedEventPolicy::skip), c.skip);
}

const Seen eotAt0{0, 0xFF, 0x2F, 4, 4};

INSTANTIATE_TEST_SUITE_P(
    Table, WalkerCases,
    ::testing::Values(
        WalkCase{"EndOfTrack", {0x00, 0xFF, 0x2F, 0x00}, {eotAt0}, {eotAt0}},
        WalkCase{"RunningStatus",
                 {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3E, 0x64},
                 {{0, 0x90, 0, 2, 4}, {16, 0x90, 0, 5, 7}},
                 {{0, 0x90, 0, 2, 4}, {16, 0x90, 0, 5, 7}}},
        // A meta event clears running status; the data byte 0x3E after it has no status.
        WalkCase{"MetaClearsRunningStatus",
                 {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x00, 0x90, 0x40, 0x40},
                 {{0, 0x90, 0, 2, 4}, {0, 0xFF, 0x01, 8, 8}},
                 // skip: 0x3E is stepped over; then 0x00 is read as the next delta, 0x90 0x40 0x40 a note.
                 {{0, 0x90, 0, 2, 4}, {0, 0xFF, 0x01, 8, 8}, {0, 0x90, 0, 12, 14}}},
        WalkCase{"FiveByteDeltaEndsWalk",
                 {0x00, 0xC0, 0x05, 0x81, 0x81, 0x81, 0x81, 0x00, 0xC0, 0x06},
                 {{0, 0xC0, 0, 2, 3}},
                 {{0, 0xC0, 0, 2, 3}}},
        WalkCase{"NoteDataRunningPastEnd", {0x00, 0x90, 0x3C}, {}, {}},
        WalkCase{"SystemRealTimeInsideTrack",
                 {0x00, 0xF8, 0x00, 0x00, 0x90, 0x3C, 0x64},
                 {},
                 // skip: the offset moves one past the byte after 0xF8, to the delta 0x00.
                 {{0, 0x90, 0, 5, 7}}},
        WalkCase{"SysExAndEscape",
                 {0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x05, 0xF7, 0x01, 0xF8},
                 {{0, 0xF0, 0, 3, 5}, {5, 0xF7, 0, 8, 9}},
                 {{0, 0xF0, 0, 3, 5}, {5, 0xF7, 0, 8, 9}}},
        WalkCase{"MetaPayloadPastEnd",
                 {0x00, 0xC0, 0x01, 0x00, 0xFF, 0x03, 0x05, 0x41},
                 {{0, 0xC0, 0, 2, 3}},
                 {{0, 0xC0, 0, 2, 3}}},
        WalkCase{"MetaTypeAtEnd", {0x00, 0xFF}, {}, {}},
        WalkCase{"DeltaWithoutEvent", {0x00, 0xC0, 0x01, 0x00}, {{0, 0xC0, 0, 2, 3}}, {{0, 0xC0, 0, 2, 3}}}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(SMFTrackEventWalker, TicksCountPastTwoToThe32) {
    Bytes track;
    for (int i = 0; i < 17; ++i) { // 17 × 0x0FFFFFFF exceeds 2^32
        track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xC0, 0x01});
    }
    const auto seen = walkAll(track, SMFMalformedEventPolicy::stop);
    ASSERT_EQ(seen.size(), 17u);
    EXPECT_EQ(seen.back().tick, 17ull * 0x0FFFFFFF);
}

TEST(SMFTrackEventWalker, StopDecisionEndsWalkAfterTheEvent) {
    const Bytes track{0x00, 0xC0, 0x01, 0x00, 0xC0, 0x02};
    int calls = 0;
    walkTrack(track, 0, 6, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent&) {
        ++calls;
        return SMFTrackWalkDecision::stop;
    });
    EXPECT_EQ(calls, 1);
}

TEST(SMFTrackEventWalker, BoundsBeyondTheBufferAreClamped) {
    const Bytes track{0x00, 0x90, 0x3C};
    int calls = 0;
    walkTrack(track, -5, 1000, SMFMalformedEventPolicy::skip, [&](const SMFTimedTrackEvent&) {
        ++calls;
        return SMFTrackWalkDecision::proceed;
    });
    EXPECT_EQ(calls, 0);
    walkTrack(track, 3, 1, SMFMalformedEventPolicy::skip, [&](const SMFTimedTrackEvent&) {
        ++calls;
        return SMFTrackWalkDecision::proceed;
    });
    EXPECT_EQ(calls, 0);
}

Bytes header(std::uint16_t tracks) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            1,
            static_cast<std::uint8_t>(tracks >> 8),
            static_cast<std::uint8_t>(tracks),
            0x01,
            0xE0};
}

void appendChunk(Bytes& file, const char* type, const Bytes& body, std::uint32_t declared) {
    file.insert(file.end(), type, type + 4);
    for (int shift = 24; shift >= 0; shift -= 8) {
        file.push_back(static_cast<std::uint8_t>(declared >> shift));
    }
    file.insert(file.end(), body.begin(), body.end());
}

TEST(SMFTrackEventWalker, TrackChunksStopsAtForeignChunk) {
    const Bytes eot{0x00, 0xFF, 0x2F, 0x00};
    Bytes file = header(2);
    appendChunk(file, "MTrk", eot, 4);
    appendChunk(file, "XFIH", eot, 4);
    appendChunk(file, "MTrk", eot, 4);
    const auto chunks = trackChunks(file, 2);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], (SMFTrackChunk{0, 14, 22, 26, 4}));
}

TEST(SMFTrackEventWalker, TrackChunksHonoursDeclaredCountAndTruncation) {
    const Bytes eot{0x00, 0xFF, 0x2F, 0x00};
    Bytes file = header(3);
    appendChunk(file, "MTrk", eot, 4);
    appendChunk(file, "MTrk", eot, 4);
    EXPECT_EQ(trackChunks(file, 3).size(), 2u);
    EXPECT_EQ(trackChunks(file, 1).size(), 1u);
    EXPECT_TRUE(trackChunks(file, 0).empty());
    const auto two = trackChunks(file, 2);
    EXPECT_EQ(two[1].headerOffset, two[0].dataEnd);

    Bytes truncated = header(2);
    appendChunk(truncated, "MTrk", eot, 4);
    appendChunk(truncated, "MTrk", eot, 5);
    EXPECT_EQ(trackChunks(truncated, 2).size(), 1u);

    Bytes hugeLength = header(1);
    appendChunk(hugeLength, "MTrk", eot, 0xFFFFFFFF);
    EXPECT_TRUE(trackChunks(hugeLength, 1).empty());
}

} // namespace
} // namespace parvel
