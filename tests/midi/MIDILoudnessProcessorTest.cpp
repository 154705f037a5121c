#include "midi/MIDILoudnessProcessor.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"
#include "support/SMFTestBytes.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>

namespace parvel {
namespace {

using MIDILoudnessProcessor::boostedDrumsAndBass;
using MIDILoudnessProcessor::shouldBoost;

using testsupport::hex;

Bytes smf(const std::vector<Bytes>& tracks) {
    return testsupport::smfFile(1, 480, tracks);
}

// A track body that remembers where each note's velocity byte lands in the finished file.
struct Track {
    Bytes bytes;
    std::vector<std::size_t> velocityAt; // offsets within the body

    Track& program(int channel, std::uint8_t program) {
        bytes.insert(bytes.end(), {0x00, static_cast<std::uint8_t>(0xC0 | channel), program});
        return *this;
    }
    Track& note(int channel, std::uint8_t velocity) {
        bytes.insert(bytes.end(), {0x00, static_cast<std::uint8_t>(0x90 | channel), 60});
        velocityAt.push_back(bytes.size());
        bytes.push_back(velocity);
        return *this;
    }
    Track& runningNote(std::uint8_t velocity) {
        bytes.insert(bytes.end(), {0x10, 62});
        velocityAt.push_back(bytes.size());
        bytes.push_back(velocity);
        return *this;
    }
    Track& name(const std::string& text) {
        bytes.insert(bytes.end(), {0x00, 0xFF, 0x03});
        SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(text.size()), bytes);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Track& raw(std::initializer_list<std::uint8_t> event) {
        bytes.insert(bytes.end(), event);
        return *this;
    }
};

// The velocities of every note of every track, in order, after the rewrite.
std::vector<std::vector<int>> velocitiesAfterBoost(const std::vector<Track>& tracks) {
    std::vector<Bytes> bodies;
    for (const auto& t : tracks) {
        bodies.push_back(t.bytes);
    }
    const Bytes file = smf(bodies);
    const Bytes result = boostedDrumsAndBass(file);
    EXPECT_EQ(result.size(), file.size());
    std::vector<std::vector<int>> velocities;
    std::size_t bodyStart = 14;
    for (const auto& t : tracks) {
        bodyStart += 8;
        velocities.emplace_back();
        for (auto at : t.velocityAt) {
            velocities.back().push_back(result[bodyStart + at]);
        }
        bodyStart += t.bytes.size();
    }
    return velocities;
}

using Velocities = std::vector<std::vector<int>>;

TEST(MIDILoudnessProcessor, EveryChannelProgramAndVelocity) {
    for (int channel = 0; channel < 16; ++channel) {
        for (int program = -1; program < 128; ++program) {
            Track track;
            if (program >= 0) {
                track.program(channel, static_cast<std::uint8_t>(program));
            }
            std::vector<int> expected;
            const bool boosted = channel == 9 || (program >= 32 && program <= 39);
            for (int velocity = 0; velocity < 128; ++velocity) {
                track.note(channel, static_cast<std::uint8_t>(velocity));
                expected.push_back(velocity != 0 && boosted ? 127 : velocity);
            }
            SCOPED_TRACE("channel " + std::to_string(channel) + " program " + std::to_string(program));
            ASSERT_EQ(velocitiesAfterBoost({track}), Velocities{expected});
        }
    }
}

TEST(MIDILoudnessProcessor, ProgramIsTheLatestBeforeTheNoteInTheSameTrack) {
    Track first;
    first.note(0, 20).program(0, 33).note(0, 20).program(0, 40).note(0, 20).note(1, 20);
    Track second; // same channel, no program change of its own
    second.note(0, 20);
    EXPECT_EQ(velocitiesAfterBoost({first, second}), (Velocities{{20, 127, 20, 20}, {20}}));
}

TEST(MIDILoudnessProcessor, TrackNameBoostsEveryChannelFromTheNameOnwards) {
    struct Case {
        std::string name;
        bool boosts;
    };
    const Case cases[] = {
        {"Slap BASS", true},
        {"Drums", true},
        {"Percussion", true},
        {"Bassoon", true},
        {"bAsS", true},
        {"Kick DRUM", true},
        {"PERC 2", true},
        {"\xC3\x9C"
         "BASS",
         true},
        {"Piano", false},
        {"Ba ss", false},
        {"", false},
        {"B\xC3\xA4ss", false},
        {"Drum\xFF", false}, // not UTF-8: never becomes the name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(Bytes(c.name.begin(), c.name.end())));
        Track track;
        track.note(0, 30).name(c.name).note(0, 30).note(5, 30).note(15, 0);
        const int after = c.boosts ? 127 : 30;
        EXPECT_EQ(velocitiesAfterBoost({track}), (Velocities{{30, after, after, 0}}));
    }
}

TEST(MIDILoudnessProcessor, LatestDecodableTrackNameIsInForce) {
    Track renamed;
    renamed.name("Drums").note(0, 30).name("Piano").note(0, 30);
    Track undecodable;
    undecodable.name("Drums").note(0, 30).name("Piano\xFF").note(0, 30).name("").note(0, 30);
    Track other; // names do not carry over to the next track
    other.note(0, 30);
    EXPECT_EQ(velocitiesAfterBoost({renamed, undecodable, other}),
              (Velocities{{127, 30}, {127, 127, 30}, {30}}));
}

TEST(MIDILoudnessProcessor, RunningStatusNotesAreFound) {
    Track track;
    track.note(9, 40).runningNote(50).runningNote(0).runningNote(1).note(3, 40).runningNote(50);
    EXPECT_EQ(velocitiesAfterBoost({track}), (Velocities{{127, 127, 0, 127, 40, 50}}));
}

TEST(MIDILoudnessProcessor, MalformedEventEndsOnlyItsTrack) {
    Track broken;
    broken.note(9, 40).raw({0x00, 0xF4, 0x00}).note(9, 40);
    Track next;
    next.note(9, 40);
    EXPECT_EQ(velocitiesAfterBoost({broken, next}), (Velocities{{127, 40}, {127}}));
}

TEST(MIDILoudnessProcessor, InputThatIsNotAStandardMIDIFileComesBackUnchanged) {
    Track drums;
    drums.note(9, 40);
    const Bytes valid = smf({drums.bytes});
    Bytes riff = valid;
    std::copy_n("RIFF", 4, riff.begin());
    Bytes length7 = valid;
    length7[7] = 7;
    Bytes noChunks(valid.begin(), valid.begin() + 14);
    Bytes foreignChunk = valid;
    std::copy_n("MTrX", 4, foreignChunk.begin() + 14);
    for (const Bytes& data :
         {Bytes(valid.begin(), valid.begin() + 13), riff, length7, noChunks, foreignChunk, Bytes{}}) {
        SCOPED_TRACE(hex(data));
        EXPECT_EQ(boostedDrumsAndBass(data), data);
    }
    EXPECT_NE(boostedDrumsAndBass(valid), valid);
}

TEST(MIDILoudnessProcessor, ShouldBoostDecisions) {
    struct Case {
        int channel;
        int program;
        const char* name;
        bool expected;
    };
    const Case cases[] =
        {
            {9, 255, "", true},         {9, 0, "piano", true},   {0, 32, "", true},
            {15, 39, "", true},         {0, 31, "", false},      {0, 40, "", false},
            {0, 255, "", false},        {3, 0, "my bass", true}, {3, 0, "snaredrum", true},
            {3, 0, "percussive", true}, {3, 0, "BASS", false}, // names arrive lower-cased
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + " " + std::to_string(c.program) + " " + c.name);
        EXPECT_EQ(shouldBoost(c.channel, static_cast<std::uint8_t>(c.program), c.name), c.expected);
    }
}

// Offsets of every sounding note-on velocity byte, as the walker sees the file.
std::set<std::size_t> noteOnVelocityOffsets(const Bytes& file) {
    std::set<std::size_t> offsets;
    for (const auto& chunk : SMFTrackEventWalker::trackChunks(file, SMFByteCodec::readU16(file, 10))) {
        SMFTrackEventWalker::walk(file, chunk, SMFMalformedEventPolicy::stop,
                                  [&](const SMFTimedTrackEvent& e) {
                                      if ((e.status & 0xF0) == 0x90 && file[e.dataStart + 1] != 0) {
                                          offsets.insert(static_cast<std::size_t>(e.dataStart + 1));
                                      }
                                      return SMFTrackWalkDecision::proceed;
                                  });
    }
    return offsets;
}

TEST(MIDILoudnessProcessor, OnlySoundingNoteVelocitiesChangeOnRandomFiles) {
    std::mt19937 random(7031);
    for (int round = 0; round < 2000; ++round) {
        std::vector<Bytes> tracks(1 + random() % 3);
        const bool melodicOnly = round % 4 == 0;
        for (auto& body : tracks) {
            const int events = static_cast<int>(random() % 30);
            for (int i = 0; i < events; ++i) {
                const int channel =
                    melodicOnly ? static_cast<int>(random() % 9) : static_cast<int>(random() % 16);
                switch (random() % (melodicOnly ? 7 : 8)) {
                case 0:
                    body.insert(body.end(),
                                {0x00, static_cast<std::uint8_t>(0xC0 | channel),
                                 static_cast<std::uint8_t>(melodicOnly ? random() % 32 : random() % 128)});
                    break;
                case 1:
                    body.insert(body.end(), {0x00, 0xFF, 0x03, 0x04, 'B', 'a', 's', 's'});
                    if (melodicOnly) {
                        body.back() = 'x';
                    }
                    break;
                case 7: // a random byte: may be a data byte under running status, or break the walk
                    body.push_back(static_cast<std::uint8_t>(random()));
                    break;
                default:
                    body.insert(body.end(), {static_cast<std::uint8_t>(random() % 4),
                                             static_cast<std::uint8_t>(0x90 | channel), 60,
                                             static_cast<std::uint8_t>(random() % 128)});
                }
            }
        }
        const Bytes file = smf(tracks);
        SCOPED_TRACE(hex(file));
        const Bytes result = boostedDrumsAndBass(file);
        ASSERT_EQ(result.size(), file.size());
        if (melodicOnly) {
            ASSERT_EQ(result, file);
            continue;
        }
        const auto velocityOffsets = noteOnVelocityOffsets(file);
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (result[i] != file[i]) {
                ASSERT_TRUE(velocityOffsets.count(i)) << "byte " << i << " changed";
                ASSERT_EQ(result[i], 127);
            }
        }
    }
}

} // namespace
} // namespace parvel
