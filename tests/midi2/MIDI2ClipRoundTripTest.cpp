#include "midi2/MIDI2ClipBuilder.h"
#include "midi2/MIDI2ClipImporter.h"

#include "ClipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace parvel {
namespace {

using cliptest::hex;
using cliptest::readSMF;
using cliptest::SMFEvent;
using cliptest::smfOf;

struct ChannelEvent {
    std::uint32_t tick = 0;
    std::size_t track = 0;
    std::size_t sequence = 0;
    Bytes bytes;
};

struct GeneratedSMF {
    Bytes smf;
    std::uint16_t division = 0;
    std::vector<ChannelEvent> channelEvents;
    std::int64_t deltaClockstampSplits = 0; // NOOPs the builder must insert
};

class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }
    std::uint32_t between(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(engine_);
    }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }
    std::uint8_t dataByte() { return static_cast<std::uint8_t>(below(128)); }

private:
    std::mt19937 engine_;
};

std::uint32_t randomDelta(Random& random, std::uint32_t tick) {
    const std::uint32_t roll = random.below(100);
    std::uint32_t delta = roll < 30   ? 0
                          : roll < 70 ? random.between(1, 127)
                          : roll < 92 ? random.between(128, 20000)
                          : roll < 99 ? random.between(20001, 0x300000)
                                      : random.between(0x300001, 0x0FFFFFFF);
    return tick > 0xE0000000u ? 0 : delta;
}

// A format 0 or 1 file with running status, every channel message kind, meta and system-exclusive events.
GeneratedSMF randomSMF(Random& random) {
    GeneratedSMF generated;
    generated.division = static_cast<std::uint16_t>(random.between(1, 0x7FFF));
    const std::size_t trackCount = random.between(1, 6);
    std::vector<Bytes> bodies;
    std::size_t sequence = 0;
    for (std::size_t track = 0; track < trackCount; ++track) {
        Bytes body;
        std::uint32_t tick = 0;
        std::uint8_t runningStatus = 0;
        const std::uint32_t eventCount = random.below(300);
        for (std::uint32_t i = 0; i < eventCount; ++i) {
            const std::uint32_t delta = randomDelta(random, tick);
            SMFByteCodec::appendVarLen(delta, body);
            tick += delta;
            const std::uint32_t kind = random.below(100);
            if (kind < 80) {
                const auto status = static_cast<std::uint8_t>(random.between(0x80, 0xEF));
                Bytes message{status, random.dataByte()};
                if (status < 0xC0 || status >= 0xE0) {
                    message.push_back(random.dataByte());
                }
                const bool omitStatus = status == runningStatus && random.chance(70);
                body.insert(body.end(), message.begin() + (omitStatus ? 1 : 0), message.end());
                runningStatus = status;
                generated.channelEvents.push_back({tick, track, sequence++, message});
            } else if (kind < 90) {
                std::uint8_t type = static_cast<std::uint8_t>(random.below(0x80));
                if (type == 0x2F) {
                    type = 0x01;
                }
                const std::uint32_t length = random.below(40);
                body.insert(body.end(), {0xFF, type});
                SMFByteCodec::appendVarLen(length, body);
                for (std::uint32_t b = 0; b < length; ++b) {
                    body.push_back(random.byte());
                }
                runningStatus = 0;
            } else {
                const std::uint32_t length = random.below(40);
                body.push_back(random.chance(70) ? 0xF0 : 0xF7);
                SMFByteCodec::appendVarLen(length, body);
                for (std::uint32_t b = 0; b < length; ++b) {
                    body.push_back(b + 1 == length ? 0xF7 : random.dataByte());
                }
                runningStatus = 0;
            }
        }
        SMFByteCodec::appendVarLen(random.below(1000), body);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        bodies.push_back(std::move(body));
    }
    const std::uint16_t format = trackCount == 1 ? static_cast<std::uint16_t>(random.below(2)) : 1;
    generated.smf = smfOf(format, generated.division, bodies);

    std::stable_sort(generated.channelEvents.begin(), generated.channelEvents.end(),
                     [](const ChannelEvent& a, const ChannelEvent& b) {
                         return a.tick != b.tick ? a.tick < b.tick : a.track < b.track;
                     });
    std::uint32_t previous = 0;
    for (const auto& event : generated.channelEvents) {
        std::uint32_t delta = event.tick - previous;
        while (delta >= 0x100000) {
            ++generated.deltaClockstampSplits;
            delta -= 0xFFFFF;
        }
        previous = event.tick;
    }
    return generated;
}

TEST(MIDI2ClipRoundTrip, BuiltClipsImportToTheSameChannelEvents) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        const GeneratedSMF generated = randomSMF(random);

        std::map<int, std::vector<SMFEvent>> expected;
        for (const auto& event : generated.channelEvents) {
            expected[event.bytes[0] & 0x0F].push_back({event.tick, event.bytes});
        }

        const Bytes clip = MIDI2ClipBuilder::build(generated.smf);
        const auto measured = MIDI2ClipBuilder::summary(clip);
        EXPECT_EQ(measured.channelVoiceWordCount, static_cast<std::int64_t>(generated.channelEvents.size()));
        EXPECT_EQ(measured.isPlayableCompanion(), !generated.channelEvents.empty());

        const auto imported = MIDI2ClipImporter::importPlayableSMF(clip);
        if (generated.channelEvents.empty()) {
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error(), MIDI2ClipImportError::noPlayableEvents());
            continue;
        }
        ASSERT_TRUE(imported) << imported.error().description();
        const auto& summary = imported->summary;
        EXPECT_EQ(summary.ticksPerQuarterNote, generated.division);
        EXPECT_EQ(summary.trackCount, static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(summary.importedPackets, static_cast<std::int64_t>(generated.channelEvents.size()));
        EXPECT_EQ(summary.unsupportedPackets, generated.deltaClockstampSplits);
        EXPECT_EQ(summary.groups, (std::vector<std::uint8_t>{0}));

        const auto smf = readSMF(imported->smfData);
        EXPECT_EQ(smf.format, 1);
        EXPECT_EQ(smf.division, generated.division);
        ASSERT_EQ(smf.tracks.size(), expected.size() + 1);
        ASSERT_EQ(smf.declaredTracks, smf.tracks.size());

        std::map<int, std::vector<SMFEvent>> actual;
        for (std::size_t t = 1; t < smf.tracks.size(); ++t) {
            const auto& track = smf.tracks[t];
            ASSERT_GE(track.size(), 2u);
            const std::string name(track.front().bytes.begin() + 2, track.front().bytes.end());
            ASSERT_EQ(name.rfind("Ch ", 0), 0u) << name;
            const int channel = std::stoi(name.substr(3)) - 1;
            EXPECT_EQ(track.back().bytes, (Bytes{0xFF, 0x2F}));
            auto& events = actual[channel];
            for (std::size_t i = 1; i + 1 < track.size(); ++i) {
                if (track[i].bytes[0] == 0xFF) {
                    EXPECT_EQ(track[i].bytes, (Bytes{0xFF, 0x01})); // bridges a gap wider than a delta time
                    continue;
                }
                EXPECT_EQ(track[i].bytes[0] & 0x0F, channel);
                events.push_back(track[i]);
            }
        }
        ASSERT_EQ(actual.size(), expected.size());
        for (const auto& [channel, events] : expected) {
            SCOPED_TRACE("channel " + std::to_string(channel + 1));
            ASSERT_EQ(actual[channel], events);
        }
    }
}

// Whatever the bytes, the importer answers with an error or a well-formed file, and the builder with a clip
// that frames correctly.
TEST(MIDI2ClipRoundTrip, DamagedInputNeverBreaksEitherDirection) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Random random(seed);
        Bytes smf = randomSMF(random).smf;
        Bytes clip = MIDI2ClipBuilder::build(smf);

        for (Bytes* data : {&smf, &clip}) {
            const std::uint32_t damage = random.between(1, 12);
            for (std::uint32_t i = 0; i < damage && !data->empty(); ++i) {
                const std::size_t at = random.below(static_cast<std::uint32_t>(data->size()));
                switch (random.below(4)) {
                case 0:
                    (*data)[at] = random.byte();
                    break;
                case 1:
                    data->resize(at);
                    break;
                case 2:
                    data->insert(data->begin() + static_cast<std::ptrdiff_t>(at), random.byte());
                    break;
                default:
                    data->erase(data->begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                }
            }
            if (random.chance(30) && data->size() >= 12) {
                data->resize(8 + (data->size() - 8) / 4 * 4); // keep whole words so framing is exercised
            }
        }

        const Bytes rebuilt = MIDI2ClipBuilder::build(smf);
        if (!rebuilt.empty()) {
            EXPECT_TRUE(MIDI2ClipImporter::parsePackets(rebuilt)) << hex(smf);
        }

        const auto imported = MIDI2ClipImporter::importPlayableSMF(clip);
        const auto packets = MIDI2ClipImporter::parsePackets(clip);
        if (!packets) {
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error(), packets.error());
            continue;
        }
        if (!imported) {
            continue;
        }
        EXPECT_EQ(imported->summary.totalPackets, static_cast<std::int64_t>(packets->size()));
        const auto read = readSMF(imported->smfData);
        ASSERT_EQ(read.tracks.size(), read.declaredTracks);
        for (const auto& track : read.tracks) {
            ASSERT_FALSE(track.empty());
            EXPECT_EQ(track.back().bytes, (Bytes{0xFF, 0x2F}));
        }
    }
}

} // namespace
} // namespace parvel
