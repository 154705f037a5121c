/*
 * Tests turning the bytes of a Standard MIDI File into a SequencedSong: one time-ordered event
 * list with sample positions, system exclusive bodies looked up by event index, and an end time.
 * TestSong writes the input files at absolute ticks, and make builds the song or reports the bytes
 * that failed. Expected times are worked out by hand from division and tempo, and songDuration,
 * which takes the same bytes, must agree with the built song. The last test damages a valid file
 * at random and checks the rules that must hold for whatever is accepted.
 */
#include "sequence/SequencedSong.h"

#include "sequence/TempoMap.h"

#include "support/SMFTestBytes.h"
#include "support/TestSong.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace parvel {
namespace {

using testing::hex;
using testing::TestSong;

// At this rate, with division 480 and the default tempo of half a second per quarter, a tick lasts
// 44100 / 960 = 45.9375 samples.
constexpr SampleRate rate{44100};

// A file that is refused marks the test as failed, with its bytes in hex, and yields an empty song
// so that the caller can go on.
SequencedSong make(const Bytes& smf) {
    auto song = SequencedSong::make(smf, rate);
    EXPECT_TRUE(song.hasValue()) << hex(smf);
    return song.hasValue() ? std::move(song).value() : SequencedSong();
}

TEST(SequencedSong, MergesTracksInTimeOrderThenTrackOrder) {
    TestSong smf(480);
    // At one second per quarter, 480 ticks are 44100 samples. The tempo event shapes the times but
    // does not appear in the event list.
    smf.track().tempo(0, 1000000).note(480, 0, 60, 100, 480);
    smf.track().note(0, 1, 62, 90, 960).program(480, 1, 5);
    const SequencedSong song = make(smf.bytes());
    struct Expected {
        std::int64_t at;
        std::uint8_t status, data1, data2;
    };
    // At 44100 and again at 88200 both tracks have an event, and the first track's comes first.
    const std::vector<Expected> expected = {{0, 0x91, 62, 90},
                                            {44100, 0x90, 60, 100},
                                            {44100, 0xC1, 5, 0},
                                            {88200, 0x80, 60, 0},
                                            {88200, 0x81, 62, 0}};
    ASSERT_EQ(song.events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const SongEvent& event = song.events()[i];
        EXPECT_EQ(event.at().count, expected[i].at);
        EXPECT_EQ(event.kind(), SongEventKind::channel);
        EXPECT_EQ(event.status(), expected[i].status);
        EXPECT_EQ(event.data1(), expected[i].data1);
        EXPECT_EQ(event.data2(), expected[i].data2);
    }
    // Of several events at one time the first index is returned. Past the last event the result is
    // the event count, 5.
    EXPECT_EQ(song.firstEventAtOrAfter(Samples{44100}), 1u);
    EXPECT_EQ(song.firstEventAtOrAfter(Samples{44101}), 3u);
    EXPECT_EQ(song.firstEventAtOrAfter(Samples{88201}), 5u);
}

// The length is the time of the last event of any track, end of track included, under the tempo map
// of every track's tempo events; checked against a hand computation.
TEST(SequencedSong, DurationIsTheLastEventOfAnyTrack) {
    TestSong smf(96);
    smf.track().tempo(0, 600000).tempo(192, 300000).endAt(480); // conductor: ends last
    smf.track().note(0, 0, 60, 100, 96).tempo(288, 1200000);
    // The three stretches are 192 ticks at 0.6 s per quarter, 96 at 0.3 s and 192 at 1.2 s. That
    // is 374.4 / 96 = 3.9 s, or sample 171990. The last tempo comes from the second track but also
    // stretches the end of the first.
    const double expected = (192 * 0.6 + 96 * 0.3 + 192 * 1.2) / 96;
    const SequencedSong song = make(smf.bytes());
    EXPECT_DOUBLE_EQ(song.duration().value, expected);
    EXPECT_EQ(song.endSample().count, std::llround(expected * 44100));
    auto duration = songDuration(smf.bytes());
    ASSERT_TRUE(duration.hasValue());
    EXPECT_DOUBLE_EQ(duration->value, expected);
    // Passing already parsed file information must give exactly the same length as parsing inside
    // songDuration.
    EXPECT_EQ(songDuration(smf.bytes(), MIDIFileInfo::parse(smf.bytes())).value().value, duration->value);
}

// 17 deltas of 0x0FFFFFFF ticks pass 2^32; at 30000 ticks a quarter the song is still only 21 hours.
TEST(SequencedSong, ATrackLongerThanTwoToThe32TicksPlaysToItsEnd) {
    Bytes track;
    for (int i = 0; i < 17; ++i) {
        // FF FF FF 7F is the largest delta time a file can hold, 0x0FFFFFFF. Sixteen of them stop
        // 16 ticks short of 2^32, so the seventeenth note is the one that crosses it.
        track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    const Bytes smf = testsupport::smfFile(0, 30000, {track});
    const SequencedSong song = make(smf);
    ASSERT_EQ(song.events().size(), 17u);
    // Without a tempo event a quarter lasts 0.5 s, and the end of track has delta 0, so the last
    // note marks the length.
    const double expected = 17.0 * 0x0FFFFFFF / 30000 * 0.5;
    EXPECT_DOUBLE_EQ(song.duration().value, expected);
    EXPECT_EQ(song.events().back().at().count, static_cast<std::int64_t>(std::llround(expected * 44100)));
    EXPECT_DOUBLE_EQ(songDuration(smf).value().value, expected);
    EXPECT_DOUBLE_EQ(songDuration(smf, MIDIFileInfo::parse(smf)).value().value, expected);
}

TEST(SequencedSong, RefusesWhatIsNotAFormat0Or1File) {
    const Bytes valid = TestSong(480).note(0, 0, 60, 100, 10).bytes();
    struct Case {
        const char* name;
        Bytes data;
    };
    // The header chunk takes 14 bytes, so 13 are one too few. The cases below each change one byte
    // of a valid file: the chunk name, the low byte of the header length, and the low byte of the
    // format.
    std::vector<Case> cases = {{"empty", {}}, {"short", Bytes(valid.begin(), valid.begin() + 13)}};
    Bytes magic = valid;
    magic[1] = 'X';
    cases.push_back({"magic", magic});
    Bytes length = valid;
    length[7] = 7;
    cases.push_back({"header length", length});
    Bytes format = valid;
    format[9] = 2;
    cases.push_back({"format 2", format});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SequencedSong::make(c.data, rate).hasValue()) << hex(c.data);
        EXPECT_FALSE(songDuration(c.data).hasValue());
    }
    Bytes noTracks(valid.begin(), valid.begin() + 14);
    // Byte 11 is the low byte of the track count. A header that announces no tracks is accepted
    // and gives an empty song, unlike the cases above.
    noTracks[11] = 0;
    const SequencedSong empty = make(noTracks);
    EXPECT_TRUE(empty.events().empty());
    EXPECT_EQ(empty.duration().value, 0.0);
}

TEST(SequencedSong, MasksDataBytesAndStopsATrackAtItsFirstFault) {
    TestSong smf(480);
    // Data bytes with bit 7 set are taken as they stand by the walker; the song masks them.
    smf.track().event(0, {0x90, 0xBC, 0xE4}).event(10, {0xC0, 0x85});
    // A status byte that is not allowed in a track ends this track's walk; the other track goes on.
    smf.track().event(0, {0x91, 0x40, 0x40}).event(5, {0xF4}).event(20, {0x81, 0x40, 0x00});
    smf.track().note(30, 2, 50, 60, 10);
    const SequencedSong song = make(smf.bytes());
    // Two events come from the first track, one from the second before its fault at tick 5, and
    // two from the third. The second track's note off at tick 20 is lost.
    ASSERT_EQ(song.events().size(), 5u);
    // Masking clears bit 7: 0xBC becomes 0x3C, 0xE4 becomes 0x64 and, below, 0x85 becomes 0x05.
    EXPECT_EQ(song.events()[0].data1(), 0x3C);
    EXPECT_EQ(song.events()[0].data2(), 0x64);
    EXPECT_EQ(song.events()[1].status(), 0x91);
    EXPECT_EQ(song.events()[2].data1(), 0x05);
    EXPECT_EQ(song.events()[3].status(), 0x92);
    // The third track's note ends last, at tick 40 of 960 ticks per second.
    EXPECT_DOUBLE_EQ(song.duration().value, 40.0 / 960);
}

TEST(SequencedSong, KeepsSaneSystemExclusiveMessagesAndMarksResets) {
    TestSong smf(480);
    smf.track()
        .sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})                               // GM System On
        .sysex(1, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}) // GS reset
        .sysex(2, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7})             // XG System On
        .sysex(3, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40, 0xF7})                   // master volume
        .sysex(4, {0x7F, 0x7F, 0x04, 0x81, 0x00, 0x40, 0xF7})                   // not data bytes
        .sysex(5, {0xF7})                                                       // empty
        .event(6, {0xF0, 0x03, 0x43, 0x10, 0x4C})                               // first packet
        .event(7, {0x90, 0x3C, 0x40})                                           // in between
        .event(8, {0xF7, 0x05, 0x00, 0x00, 0x7E, 0x00, 0xF7})                   // last packet
        .event(9, {0xF7, 0x03, 0x90, 0x3C, 0x00})                               // escape: dropped
        .event(10, {0xF7, 0x04, 0xF0, 0x7E, 0x01, 0xF7});                       // escaped message
    const SequencedSong song = make(smf.bytes());
    struct Expected {
        std::int64_t tick;
        SongEventKind kind;
        Bytes body;
    };
    // Bodies leave out the leading F0 and the closing F7. The message split over ticks 6 and 8 is
    // joined and placed at its last packet, after the note at tick 7, and is still recognized as a
    // reset. Ticks 4, 5 and 9 yield no event.
    const std::vector<Expected> expected = {
        {0, SongEventKind::systemReset, {0x7E, 0x7F, 0x09, 0x01}},
        {1, SongEventKind::systemReset, {0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41}},
        {2, SongEventKind::systemReset, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}},
        {3, SongEventKind::systemExclusive, {0x7F, 0x7F, 0x04, 0x01, 0x00, 0x40}},
        {7, SongEventKind::channel, {}},
        {8, SongEventKind::systemReset, {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00}},
        {10, SongEventKind::systemExclusive, {0x7E, 0x01}},
    };
    ASSERT_EQ(song.events().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const SongEvent& event = song.events()[i];
        // Adding 480, half the divisor, rounds to the nearest sample: tick 1 gives 44580 / 960 =
        // 46.
        EXPECT_EQ(event.at().count, (expected[i].tick * 44100 + 480) / 960);
        EXPECT_EQ(event.kind(), expected[i].kind);
        // Channel events have an empty body, as the expected entry for tick 7 shows.
        const ByteView body = song.sysexBody(i);
        EXPECT_EQ(Bytes(body.begin(), body.end()), expected[i].body);
    }
}

// Merging interleaved tracks moves their system messages; each keeps its own body.
TEST(SequencedSong, SystemMessagesOfMergedTracksKeepTheirBodies) {
    TestSong smf(480);
    smf.track().sysex(0, {0x01, 0xF7}).sysex(20, {0x03, 0xF7}).sysex(40, {0x05, 0xF7});
    smf.track()
        .sysex(10, {0x02, 0xF7})
        .note(15, 0, 60, 100, 1)
        .sysex(30, {0x04, 0xF7})
        .sysex(40, {0x06, 0xF7});
    const SequencedSong song = make(smf.bytes());
    std::vector<int> bodies;
    for (std::size_t i = 0; i < song.events().size(); ++i) {
        const ByteView body = song.sysexBody(i);
        EXPECT_EQ(body.empty(), song.events()[i].kind() == SongEventKind::channel) << i;
        // Each body is one byte numbered in playing order, and 0 marks a channel event. At tick 40
        // the first track's 5 precedes the second track's 6.
        bodies.push_back(body.size() == 1 ? body[0] : 0);
    }
    EXPECT_EQ(bodies, (std::vector<int>{1, 2, 0, 0, 3, 4, 5, 6}));
    // An index past the last event gives an empty body.
    EXPECT_TRUE(song.sysexBody(song.events().size()).empty());
}

// An event is 8 bytes: frames past SongEvent::lastFrame (about 290 days at 44.1 kHz) are held there,
// in order; the song's end and length stay exact.
TEST(SequencedSong, FramesPastTheLastOneAreHeldThere) {
    // With one tick per quarter and the longest tempo a file can state, a tick lasts about 16.8 s.
    // Tick 60000 is then some 12 days in, while tick 200000000 is more than a century in and far
    // past the last frame.
    TestSong smf(1);
    smf.track()
        .tempo(0, 0xFFFFFF)
        .program(60000, 0, 1)
        .program(200000000, 0, 2)
        .sysex(200000000, {0x7E, 0xF7})
        .program(268435455, 0, 3);
    const SequencedSong song = make(smf.bytes());
    ASSERT_EQ(song.events().size(), 4u);
    const TempoMap map(1, {{Ticks{0}, 0xFFFFFF}});
    EXPECT_EQ(song.events()[0].at(), map.samplesAt(Ticks{60000}, rate));
    EXPECT_LT(song.events()[0].at().count, SongEvent::lastFrame);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(song.events()[i].at().count, SongEvent::lastFrame) << i;
    }
    // Three events now share one frame, so file order alone keeps program 3 last, and the system
    // message is still found by its index.
    EXPECT_EQ(song.events()[3].data1(), 3);
    EXPECT_EQ(song.sysexBody(2).size(), 1u);
    EXPECT_EQ(song.endSample(), map.samplesAt(Ticks{268435455}, rate));
    EXPECT_GT(song.endSample().count, SongEvent::lastFrame);
}

// Whatever the bytes, building a song never fails on them or reads outside them, and everything it
// hands on is in range and in time order.
TEST(SequencedSong, ArbitraryBytesGiveASaneSong) {
    std::mt19937 random(99);
    // The seed has two tracks with tempo, notes, system exclusive, controller and bend, so that
    // edits can reach the different event types.
    const Bytes seed = TestSong(96)
                           .track()
                           .tempo(0, 400000)
                           .note(0, 0, 60, 100, 96)
                           .sysex(10, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
                           .controller(20, 3, 7, 90)
                           .track()
                           .note(5, 9, 36, 127, 4)
                           .event(30, {0xE2, 0x00, 0x40})
                           .bytes();
    for (int round = 0; round < 4000; ++round) {
        Bytes data = seed;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The seed must stay longer than the eight bytes that a round can erase, or this would
            // divide by zero.
            const std::size_t at = random() % data.size();
            switch (random() % 3) {
            case 0:
                data[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            default:
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(at),
                            static_cast<std::uint8_t>(random()));
            }
        }
        // Every fifth round also cuts the file at a random length, which may be 0.
        if (round % 5 == 0) {
            data.resize(random() % (data.size() + 1));
        }
        auto song = SequencedSong::make(data, rate);
        // Edits to the header can make the file one that is refused. The rest of the loop is about
        // files that were accepted.
        if (!song) {
            continue;
        }
        SCOPED_TRACE(hex(data));
        Samples previous;
        for (std::size_t index = 0; index < song->events().size(); ++index) {
            const SongEvent& event = song->events()[index];
            ASSERT_GE(event.at(), previous);
            ASSERT_LE(event.at(), song->endSample());
            previous = event.at();
            ASSERT_LT(event.data1(), 0x80);
            ASSERT_LT(event.data2(), 0x80);
            if (event.kind() == SongEventKind::channel) {
                ASSERT_GE(event.status(), 0x80);
                ASSERT_LT(event.status(), 0xF0);
            } else {
                // A system message without a body is not kept, so an empty one here would mean
                // that the index found the wrong body or none.
                const ByteView body = song->sysexBody(index);
                ASSERT_FALSE(body.empty());
                for (std::uint8_t b : body) {
                    ASSERT_LT(b, 0x80);
                }
            }
        }
        auto duration = songDuration(data);
        // Whatever make accepts, songDuration must accept too. The lengths are compared for exact
        // equality, so both paths have to do the same arithmetic.
        ASSERT_TRUE(duration.hasValue());
        ASSERT_EQ(duration->value, song->duration().value);
        ASSERT_EQ(songDuration(data, MIDIFileInfo::parse(data)).value().value, duration->value);
    }
}

} // namespace
} // namespace parvel
