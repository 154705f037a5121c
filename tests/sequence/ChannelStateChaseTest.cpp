/*
 * Tests how a seek rebuilds MIDI channel state. chaseState folds a list of events into one state
 * per channel, and restoringMessages turns those states back into short messages that bring a
 * freshly reset synthesizer to the same point. The first tests pin single rules with short
 * handmade lists, and one checks chasePlan, which splits a song at a target sample. The last test
 * closes the loop: it feeds the messages of random songs back through chaseState and compares both
 * states after mapping unset values to their reset defaults.
 */
#include "sequence/ChannelStateChase.h"

#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <random>

namespace parvel {
namespace {

using Kind = ChannelState::ParameterKind;

// The time comes last and defaults to 0, because the chase goes by list order and just the plan
// test needs real times. Messages with a single data byte leave data2 at 0.
SongEvent channelEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0, std::int64_t at = 0) {
    return SongEvent::channelMessage(Samples{at}, status, data1, data2);
}

// The channel is ORed into the status byte, so it must be 0 to 15: cc(2, 32, 2) gives 0xB2, 32, 2.
SongEvent cc(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
    return channelEvent(static_cast<std::uint8_t>(0xB0 | channel), controller, value);
}

SongEvent sysexEvent(SongEventKind kind) {
    return SongEvent::systemMessage(Samples{}, kind);
}

// Turns restoring messages back into events so that they can be chased again. They share time 0,
// so their order in the vector is what carries the sequence.
std::vector<SongEvent> asEvents(const std::vector<ShortMessage>& messages) {
    std::vector<SongEvent> events;
    events.reserve(messages.size());
    for (const ShortMessage& m : messages) {
        events.push_back(channelEvent(m.status, m.data1, m.data2));
    }
    return events;
}

// A bank select waits until the next program change. Program 5 latches bank 1/2 here, and the
// later controller 0 value of 3 is still pending. Sending that 3 ahead of the program would select
// preset 5 from the wrong bank, so it has to follow the program change.
TEST(ChannelStateChase, BankAndProgramRestoreInTheOrderThatSelectsThePreset) {
    const std::vector<SongEvent> events = {cc(2, 0, 1), cc(2, 32, 2), channelEvent(0xC2, 5), cc(2, 0, 3),
                                           channelEvent(0x92, 60, 100)};
    const ChasedState chased = chaseState(events);
    const ChannelState& state = chased.channels[2];
    EXPECT_EQ(state.program, 5);
    EXPECT_EQ(state.programBankMSB, 1);
    EXPECT_EQ(state.programBankLSB, 2);
    EXPECT_EQ(state.controllers[0], 3);
    const std::vector<ShortMessage> expected = {{0xB2, 0, 1}, {0xB2, 32, 2}, {0xC2, 5, 0}, {0xB2, 0, 3}};
    EXPECT_EQ(restoringMessages(chased.channels), expected);
    // The note on in channel 2 adds nothing to the messages, and the other channels must still
    // equal a fresh state.
    for (std::size_t channel = 0; channel < 16; ++channel) {
        if (channel != 2) {
            EXPECT_EQ(chased.channels[channel], ChannelState()) << channel;
        }
    }
}

// For a channel without a program or parameters, the messages come as controllers in rising
// number, then pitch bend, then channel pressure. Volume is sent once, as 30, because the later
// value replaces 90.
TEST(ChannelStateChase, ControllersBendAndPressureKeepTheirLastValue) {
    const std::vector<SongEvent> events = {
        cc(0, 7, 90),
        cc(0, 7, 30),
        cc(0, 64, 127),
        cc(0, 91, 10),
        channelEvent(0xE0, 0x11, 0x50),
        channelEvent(0xD0, 77),
        channelEvent(0xA0, 60, 50), // key pressure belongs to a note
        cc(0, 123, 0),
        cc(0, 120, 0), // channel mode messages hold no state
    };
    const ChasedState chased = chaseState(events);
    const std::vector<ShortMessage> expected = {
        {0xB0, 7, 30}, {0xB0, 64, 127}, {0xB0, 91, 10}, {0xE0, 0x11, 0x50}, {0xD0, 77, 0}};
    EXPECT_EQ(restoringMessages(chased.channels), expected);
}

// Controllers 68, 122 and 124 to 127 must leave the channel equal to a fresh state.
TEST(ChannelStateChase, ModesTheSynthesizerNeverGetsAreNotChased) {
    const std::vector<SongEvent> events = {cc(1, 68, 127), cc(1, 122, 0), cc(1, 124, 0),
                                           cc(1, 125, 0),  cc(1, 126, 1), cc(1, 127, 0)};
    EXPECT_EQ(chaseState(events).channels[1], ChannelState());
}

// Controllers 101/100 select a registered parameter and 99/98 a non-registered one; 6 and 38 then
// set the MSB and LSB of whichever was selected last. Selecting 127/127 deselects, so the final
// data entry of 1 must not change the coarse tuning value of 66.
TEST(ChannelStateChase, DataEntryFollowsTheSelectedParameter) {
    const std::vector<SongEvent> events = {
        cc(0, 101, 0),   cc(0, 100, 0),   cc(0, 6, 12), cc(0, 38, 50), // bend range 12 semitones 50 cents
        cc(0, 99, 1),    cc(0, 98, 8),    cc(0, 6, 70),                // NRPN 1/8 (vibrato rate)
        cc(0, 101, 0),   cc(0, 100, 2),   cc(0, 38, 3), cc(0, 6, 66),  // coarse tuning, LSB first
        cc(0, 101, 127), cc(0, 100, 127), cc(0, 6, 1),                 // null parameter: ignored
    };
    const ChasedState chased = chaseState(events);
    const ChannelState& state = chased.channels[0];
    // Parameters are listed in the order the song first set them. The number joins both selector
    // bytes, so 99 = 1 and 98 = 8 give 1 * 128 + 8 = 136. That entry has LSB 50 although the song
    // sent no LSB for it, because controller 38 still held 50 from the bend range.
    const std::vector<ChannelState::ParameterValue> parameters = {{Kind::registered, 0, 12, 50},
                                                                  {Kind::nonRegistered, 1 << 7 | 8, 70, 50},
                                                                  {Kind::registered, 2, 66, 3}};
    EXPECT_EQ(state.parameters, parameters);
    EXPECT_EQ(state.selectedParameterKind, Kind::registered);
    // The LSB goes out before the MSB so that both halves are in place when the MSB enters the
    // value. The selection in force has to be sent last, since selecting the other kind after it
    // would take over later data entry.
    const std::vector<ShortMessage> expected = {
        {0xB0, 101, 0},   {0xB0, 100, 0},   {0xB0, 38, 50}, {0xB0, 6, 12}, //
        {0xB0, 99, 1},    {0xB0, 98, 8},    {0xB0, 38, 50}, {0xB0, 6, 70}, // the LSB in force then
        {0xB0, 101, 0},   {0xB0, 100, 2},   {0xB0, 38, 3},  {0xB0, 6, 66}, //
        {0xB0, 99, 1},    {0xB0, 98, 8},                                   // selection: the other kind first
        {0xB0, 101, 127}, {0xB0, 100, 127},                                // then the one in force
        {0xB0, 38, 3},                                                     // the LSB the song left
    };
    EXPECT_EQ(restoringMessages(chased.channels), expected);
}

// Controller 121 clears part of the channel: the program, bank, volume, pan, sound and effect
// controllers stay, while modulation, expression, pedal, bend, pressure and the parameter
// selection go back to unset.
TEST(ChannelStateChase, ResetAllControllersKeepsWhatTheRecommendedPracticeKeeps) {
    const std::vector<SongEvent> events = {
        channelEvent(0xC0, 40), cc(0, 0, 1),   cc(0, 7, 50),   cc(0, 10, 20),
        cc(0, 1, 90),           cc(0, 11, 60), cc(0, 64, 127), cc(0, 71, 80),
        cc(0, 91, 70),          cc(0, 101, 0), cc(0, 100, 0),  cc(0, 6, 7),
        cc(0, 99, 1),           cc(0, 98, 8),  cc(0, 6, 70),   channelEvent(0xE0, 0, 0x60),
        channelEvent(0xD0, 5),  cc(0, 121, 0)};
    const ChannelState state = chaseState(events).channels[0];
    EXPECT_EQ(state.program, 40);
    for (int kept : {0, 7, 10, 71, 91}) {
        EXPECT_NE(state.controllers[static_cast<std::size_t>(kept)], ChannelState::unset) << kept;
    }
    for (int reset : {1, 11, 64, 98, 99, 100, 101}) {
        EXPECT_EQ(state.controllers[static_cast<std::size_t>(reset)], ChannelState::unset) << reset;
    }
    EXPECT_EQ(state.pitchBend, ChannelState::unset);
    EXPECT_EQ(state.channelPressure, ChannelState::unset);
    EXPECT_EQ(state.selectedParameterKind, Kind::none);
    // The bend range outlives the reset, but the non-registered value of 70 does not. Its LSB is
    // unset because this song sent no controller 38.
    const std::vector<ChannelState::ParameterValue> bendRangeOnly = {
        {Kind::registered, 0, 7, ChannelState::unset}};
    EXPECT_EQ(state.parameters, bendRangeOnly);
}

// sysexEvents holds indices into the event list. The message at index 1 comes before the reset at
// index 2 and is dropped with the volume of 10, so index 4 alone remains.
TEST(ChannelStateChase, SystemResetStartsOverAndSysexAfterItIsResent) {
    std::vector<SongEvent> events = {cc(3, 7, 10), sysexEvent(SongEventKind::systemExclusive),
                                     sysexEvent(SongEventKind::systemReset), cc(3, 10, 30),
                                     sysexEvent(SongEventKind::systemExclusive)};
    const ChasedState chased = chaseState(events);
    EXPECT_EQ(chased.sysexEvents, std::vector<std::size_t>{4});
    EXPECT_EQ(chased.channels[3].controllers[7], ChannelState::unset);
    EXPECT_EQ(chased.channels[3].controllers[10], 30);
}

// Events exactly at the target are played, not chased. At 200 the plan starts with event 2 and
// restores program 10; at 201 it starts with event 4, and program 20 has replaced 10. The note on
// at 200 is then in the past and is not sent again.
TEST(ChannelStateChase, PlanPlaysEventsAtTheTargetAndChasesThoseBefore) {
    std::vector<SongEvent> events = {channelEvent(0xC0, 10, 0, 0), channelEvent(0x90, 60, 100, 100),
                                     channelEvent(0xC0, 20, 0, 200), channelEvent(0x90, 62, 100, 200),
                                     channelEvent(0x80, 62, 0, 300)};
    const SequencedSong song(events, {}, {}, SampleRate{44100}, Samples{300}, Seconds{300.0 / 44100});
    const ChasePlan atNote = chasePlan(song, Samples{200});
    EXPECT_EQ(atNote.firstEvent, 2u);
    EXPECT_EQ(atNote.channelMessages, (std::vector<ShortMessage>{{0xC0, 10, 0}}));
    const ChasePlan after = chasePlan(song, Samples{201});
    EXPECT_EQ(after.firstEvent, 4u);
    EXPECT_EQ(after.channelMessages, (std::vector<ShortMessage>{{0xC0, 20, 0}}));
    EXPECT_EQ(chasePlan(song, Samples{0}).channelMessages, std::vector<ShortMessage>{});
}

// The value each controller has in effect, with the defaults a reset leaves for those not set, and the
// parameter selection as a reset-neutral number. Data entry's own MSB cannot be restored without
// entering data, so it is left out.
std::vector<int> effective(const ChannelState& state) {
    std::vector<int> values;
    for (int controller = 0; controller < 128; ++controller) {
        std::int16_t value = state.controllers[static_cast<std::size_t>(controller)];
        if (controller == 6) {
            continue;
        }
        if (value == ChannelState::unset) {
            // Replay can set a controller that the chased state has unset. A bend range kept
            // across controller 121, for example, must be selected again before it can be
            // restored, which touches 100 and 101. Mapping unset to the default lets such pairs
            // compare equal.
            value = static_cast<std::int16_t>((controller >= 98 && controller <= 101) ? 127
                                              : controller == 7                       ? 100
                                                                                      : 0);
            if (controller == 10 || controller == 8 || (controller >= 70 && controller <= 79)) {
                value = 64;
            }
            if (controller == 11) {
                value = 127;
            }
        }
        values.push_back(value);
    }
    values.push_back(state.program == ChannelState::unset ? 0 : state.program);
    // The latched bank matters just when a program was set, so -1 stands in until then.
    values.push_back(state.program == ChannelState::unset ? -1 : state.programBankMSB);
    values.push_back(state.program == ChannelState::unset ? -1 : state.programBankLSB);
    // 8192 is the centre of the 14-bit bend range, meaning no bend.
    values.push_back(state.pitchBend == ChannelState::unset ? 8192 : state.pitchBend);
    values.push_back(state.channelPressure == ChannelState::unset ? 0 : state.channelPressure);
    // No selection and a registered one both count as 0, because replay may end on the registered
    // null parameter where the chased state has no selection.
    values.push_back(static_cast<int>(state.selectedParameterKind == Kind::nonRegistered));
    // Parameters go last because their number varies; a missing or extra one shows up as a
    // different vector size.
    for (const auto& p : state.parameters) {
        values.insert(values.end(), {static_cast<int>(p.kind), p.number, p.msb, p.lsb});
    }
    return values;
}

// Replaying the restoring messages from a reset must give back the chased state, for any song.
TEST(ChannelStateChase, RestoringMessagesReproduceTheChasedState) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    // These controllers have rules of their own, such as bank, data entry, parameter selection and
    // reset, so they are drawn more often than a uniform choice would give.
    const std::uint8_t interesting[] = {0,  1,  6,  7,  10,  11,  32,  38, 64,
                                        66, 91, 98, 99, 100, 101, 121, 68, 126};
    for (int round = 0; round < 2000; ++round) {
        std::vector<SongEvent> events;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            const auto channel = static_cast<std::uint8_t>(random() % 3);
            const auto value = static_cast<std::uint8_t>(random() % 128);
            switch (random() % 6) {
            case 0:
                events.push_back(channelEvent(static_cast<std::uint8_t>(0xC0 | channel), value));
                break;
            case 1:
                events.push_back(channelEvent(static_cast<std::uint8_t>(0xE0 | channel), value,
                                              static_cast<std::uint8_t>(random() % 128)));
                break;
            case 2:
                events.push_back(channelEvent(static_cast<std::uint8_t>(0xD0 | channel), value));
                break;
            case 3:
                events.push_back(cc(channel, static_cast<std::uint8_t>(random() % 120), value));
                break;
            default:
                // Values are 0 to 3 or, a quarter of the time, 127. The narrow range makes songs
                // select the same parameters again and reach the null parameter.
                events.push_back(cc(channel, interesting[random() % std::size(interesting)],
                                    random() % 4 == 0 ? 127 : static_cast<std::uint8_t>(random() % 4)));
            }
        }
        const ChasedState chased = chaseState(events);
        const ChasedState replayed = chaseState(asEvents(restoringMessages(chased.channels)));
        for (std::size_t channel = 0; channel < 16; ++channel) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " channel " << channel);
            const std::vector<int> want = effective(chased.channels[channel]);
            const std::vector<int> got = effective(replayed.channels[channel]);
            // Sizes must match first, or the loop below could read past the end of got.
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                // Index 0 to 5 is the controller of that number and 6 to 126 is the controller one
                // higher, since 6 is left out. Then come program (127), bank MSB and LSB, bend,
                // pressure and selection kind (132), followed by four numbers per parameter.
                ASSERT_EQ(got[i], want[i]) << "at " << i;
            }
        }
    }
}

} // namespace
} // namespace parvel
