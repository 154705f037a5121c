#include "sequence/TempoMap.h"

#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <random>

namespace parvel {
namespace {

using testing::TestSong;

struct TimingCase {
    const char* name;
    std::uint16_t division;
    std::vector<TempoChange> changes;
    std::uint32_t tick;
    long double expectedSeconds;
};

class TempoMapTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TempoMapTiming, GivesTheExactTimeOfATick) {
    const TimingCase& c = GetParam();
    const TempoMap map(c.division, c.changes);
    EXPECT_DOUBLE_EQ(map.secondsAt(Ticks{c.tick}).value, static_cast<double>(c.expectedSeconds));
    const long double frames = c.expectedSeconds * 44100;
    EXPECT_EQ(map.samplesAt(Ticks{c.tick}, SampleRate{44100}).count,
              static_cast<std::int64_t>(frames + 0.5L));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempoMapTiming,
    ::testing::Values(
        TimingCase{"DefaultTempoIs120", 480, {}, 480, 0.5L},
        TimingCase{"DivisionZeroCountsAsOne", 0, {}, 3, 1.5L},
        TimingCase{"TempoFromTickZero", 480, {{Ticks{0}, 1000000}}, 480, 1.0L},
        TimingCase{"TempoChangeMidway", 480, {{Ticks{0}, 1000000}, {Ticks{960}, 250000}}, 1440, 2.25L},
        TimingCase{"ChangesInAnyOrder", 480, {{Ticks{960}, 250000}, {Ticks{0}, 1000000}}, 1440, 2.25L},
        TimingCase{"TempoZeroIgnored", 480, {{Ticks{0}, 0}, {Ticks{480}, 0}}, 960, 1.0L},
        TimingCase{"LastOfEqualTicksWins", 480, {{Ticks{0}, 250000}, {Ticks{0}, 1000000}}, 480, 1.0L},
        TimingCase{"BeforeTheFirstChange", 480, {{Ticks{960}, 2000000}}, 960, 1.0L},
        TimingCase{"LargestTempo", 1, {{Ticks{0}, 0xFFFFFF}}, 0xFFFFFFFFu, 4294967295.0L * 16777215 / 1e6L},
        TimingCase{"Smpte25x40", 0xE728, {}, 1000, 1.0L}, TimingCase{"Smpte24x4", 0xE804, {}, 96, 1.0L},
        TimingCase{"Smpte30x80", 0xE250, {}, 2400, 1.0L},
        TimingCase{"Smpte2997DropFrame", 0xE350, {}, 2400, 1.001L},
        TimingCase{"SmpteIgnoresTempo", 0xE728, {{Ticks{0}, 1000000}}, 1000, 1.0L},
        TimingCase{"SmpteTicksPerFrameZeroCountsAsOne", 0xE700, {}, 25, 1.0L}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TempoMap, RoundsFramesHalfUp) {
    // At 1 Hz, half a second is frame 1 and a microsecond less is frame 0.
    const TempoMap half(1, {{Ticks{0}, 1000000}});
    EXPECT_EQ(half.samples(SongTime{500000}, SampleRate{1}).count, 1);
    EXPECT_EQ(half.samples(SongTime{499999}, SampleRate{1}).count, 0);
}

// Thousands of tempo changes: the map must agree with an exact integer sum at every change, in seconds
// and in frames, so no error builds up.
TEST(TempoMap, ManyTempoChangesDoNotDrift) {
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::uint32_t> tempo(200000, 1500000);
    std::uniform_int_distribution<std::uint32_t> gap(1, 97);
    const std::uint16_t division = 960;
    std::vector<TempoChange> changes;
    std::uint32_t tick = 0;
    for (int i = 0; i < 5000; ++i) {
        tick += gap(random);
        changes.push_back({Ticks{tick}, tempo(random)});
    }
    const TempoMap map(division, changes);
    EXPECT_EQ(map.segmentCount(), changes.size() + 1);

    std::int64_t exactMicrosTimesDivision = 0; // seconds * division * 1e6
    std::uint32_t previousTick = 0;
    std::uint32_t previousTempo = 500000;
    for (const TempoChange& change : changes) {
        exactMicrosTimesDivision +=
            static_cast<std::int64_t>(change.tick.count - previousTick) * previousTempo;
        previousTick = change.tick.count;
        previousTempo = change.microsecondsPerQuarter;
        SCOPED_TRACE(change.tick.count);
        ASSERT_EQ(map.timeAt(change.tick).units, exactMicrosTimesDivision);
        const long double seconds = static_cast<long double>(exactMicrosTimesDivision) / (division * 1e6L);
        ASSERT_NEAR(map.secondsAt(change.tick).value, static_cast<double>(seconds), 1e-12);
        const std::int64_t frames = (exactMicrosTimesDivision * 48 + division * 500) / (division * 1000);
        ASSERT_EQ(map.samplesAt(change.tick, SampleRate{48000}).count, frames);
    }
}

TEST(TempoMap, ReadsTheTempoEventsOfEveryTrack) {
    TestSong song(480);
    song.track()
        .note(0, 0, 60, 100, 480)
        .track()
        .tempo(480, 1000000)
        .event(480, {0xFF, 0x51, 0x02, 0x01, 0x02});
    auto map = TempoMap::fromSMF(song.bytes());
    ASSERT_TRUE(map.hasValue());
    // Half a second of 120 per minute, then a quarter note at 60 per minute; the short event is unusable.
    EXPECT_DOUBLE_EQ(map->secondsAt(Ticks{960}).value, 1.5);
    EXPECT_FALSE(TempoMap::fromSMF(Bytes{'M', 'T', 'h', 'd'}).hasValue());
}

} // namespace
} // namespace parvel
