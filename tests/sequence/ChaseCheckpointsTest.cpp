/*
 * Checks that chasing from stored checkpoints gives the same state as walking the events from the
 * start. A generator makes random event lists with one event per sample, which both tests share.
 * The first test compares ChaseCheckpoints with chaseState at every end position for several
 * strides; the second does so through SequencedSong and chasePlan at random positions.
 */
#include "sequence/ChaseCheckpoints.h"

#include "sequence/ChannelStateChase.h"
#include "sequence/SequencedSong.h"

#include <gtest/gtest.h>

#include <random>

namespace parvel {
namespace {

// Controllers, parameters, programs, bends, notes, sysex and resets on a few channels.
std::vector<SongEvent> randomEvents(std::mt19937& random, std::size_t count) {
    // Bank LSB, data entry, parameter selectors and controller reset: state that depends on
    // earlier events, and so the likeliest to differ if a checkpoint lost something.
    const std::uint8_t interesting[] = {0, 6, 32, 38, 98, 99, 100, 101, 121};
    std::vector<SongEvent> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Event i sits at sample i, so an event index and a seek position are the same number. The
        // plan test relies on this.
        const Samples at{static_cast<std::int64_t>(i)};
        const auto channel = static_cast<std::uint8_t>(random() % 4);
        const auto value = static_cast<std::uint8_t>(random() % 128);
        const auto message = [&](std::uint8_t type, std::uint8_t data1, std::uint8_t data2 = 0) {
            events.push_back(
                SongEvent::channelMessage(at, static_cast<std::uint8_t>(type | channel), data1, data2));
        };
        switch (random() % 10) {
        case 0:
            message(0xC0, value);
            break;
        case 1:
            message(0xE0, value, 64);
            break;
        case 2:
            message(0x90, value, 90);
            break;
        case 3:
            // One system message in eight is a reset, about one event in 80, so that state can
            // build up between resets.
            events.push_back(SongEvent::systemMessage(
                at, random() % 8 == 0 ? SongEventKind::systemReset : SongEventKind::systemExclusive));
            break;
        case 4:
        case 5: {
            const std::uint8_t controller = interesting[random() % std::size(interesting)];
            // Values 0 to 2 make the list return to the same few parameters.
            message(0xB0, controller, static_cast<std::uint8_t>(random() % 3));
            break;
        }
        default: {
            const auto controller = static_cast<std::uint8_t>(random() % 120);
            message(0xB0, controller, value);
        }
        }
    }
    return events;
}

// Wherever a seek lands, the state from the nearest checkpoint is the state of a walk from the start.
TEST(ChaseCheckpoints, GiveTheStateOfAFullWalkBeforeEveryEvent) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        const std::vector<SongEvent> events = randomEvents(random, random() % 700);
        // Stride 1 is the densest case, and 5000 is longer than the longest list here, which has
        // 699 events.
        for (const std::size_t stride :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{5000}}) {
            const ChaseCheckpoints checkpoints(events, stride);
            // The range runs one past the event count, since an end beyond the list must count as
            // the whole list.
            for (std::size_t end = 0; end <= events.size() + 1; ++end) {
                SCOPED_TRACE(::testing::Message()
                             << "round " << round << " stride " << stride << " end " << end);
                const std::size_t clamped = std::min(end, events.size());
                ASSERT_EQ(checkpoints.stateBefore(events, end), chaseState(std::span(events).first(clamped)));
            }
        }
    }
}

TEST(ChaseCheckpoints, ASequencedSongPlansFromItsCheckpoints) {
    std::mt19937 random(5);
    // The extra 17 events make the list end between two multiples of the stride.
    std::vector<SongEvent> events = randomEvents(random, 3 * ChaseCheckpoints::defaultStride + 17);
    const SequencedSong song(events, {}, {}, SampleRate{44100}, events.back().at(), Seconds{1});
    for (int probe = 0; probe < 50; ++probe) {
        const std::size_t end = random() % (events.size() + 1);
        ASSERT_EQ(song.chasedStateBefore(end), chaseState(std::span(events).first(end))) << end;
        const ChasePlan plan = chasePlan(song, Samples{static_cast<std::int64_t>(end)});
        // Event number end is at sample end, so it is the first one to play. When end equals the
        // event count, nothing is left to play and the index is the count itself.
        EXPECT_EQ(plan.firstEvent, end);
        EXPECT_EQ(plan.channelMessages, restoringMessages(chaseState(std::span(events).first(end)).channels));
    }
}

} // namespace
} // namespace parvel
