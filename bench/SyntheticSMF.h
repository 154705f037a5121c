#pragma once

#include "base/Bytes.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Deterministic Standard MIDI Files that look like real songs: a conductor track with a tempo map,
// time and key signatures and markers, then instrument tracks with names, program changes,
// controllers, pitch bend and note streams in running status (note-offs as velocity-0 note-ons).
namespace parvel::SyntheticSMF {

struct Options {
    std::uint16_t format = 1; // 0: everything in one track on rotating channels
    int trackCount = 64;      // format 1: the conductor track plus trackCount - 1 instrument tracks
    std::size_t targetBytes = 64 * 1024;
    std::uint16_t division = 480;
    std::uint64_t seed = 1;
};

namespace detail {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

class TrackWriter {
public:
    explicit TrackWriter(Bytes& out) : out_(out) {}

    void channel(std::uint32_t delta, std::uint8_t status, std::uint8_t data1) {
        start(delta, status);
        out_.push_back(data1);
    }
    void channel(std::uint32_t delta, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        start(delta, status);
        out_.push_back(data1);
        out_.push_back(data2);
    }
    void meta(std::uint32_t delta, std::uint8_t type, std::string_view payload) {
        SMFByteCodec::appendVarLen(delta, out_);
        SMFWriter::appendMetaEvent(
            type, ByteView(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()), out_);
        runningStatus_ = 0; // meta and system-exclusive events cancel running status
    }
    void tempo(std::uint32_t delta, std::uint32_t microsecondsPerQuarter) {
        const char payload[3] = {static_cast<char>(microsecondsPerQuarter >> 16),
                                 static_cast<char>(microsecondsPerQuarter >> 8),
                                 static_cast<char>(microsecondsPerQuarter)};
        meta(delta, SMFMetaType::setTempo, std::string_view(payload, 3));
    }
    void sysex(std::uint32_t delta, std::string_view payload) {
        SMFByteCodec::appendVarLen(delta, out_);
        out_.push_back(0xF0);
        SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(payload.size()), out_);
        out_.insert(out_.end(), payload.begin(), payload.end());
        runningStatus_ = 0;
    }
    void endOfTrack(std::uint32_t delta) { meta(delta, SMFMetaType::endOfTrack, {}); }

private:
    void start(std::uint32_t delta, std::uint8_t status) {
        SMFByteCodec::appendVarLen(delta, out_);
        if (status != runningStatus_) {
            out_.push_back(status);
            runningStatus_ = status;
        }
    }

    Bytes& out_;
    std::uint8_t runningStatus_ = 0;
};

struct Voice {
    std::uint8_t channel = 0;
    std::uint8_t program = 0;
    std::uint8_t lowNote = 36;
    std::uint8_t noteRange = 48;
    bool explicitNoteOff = false; // 0x8n note-offs instead of velocity-0 note-ons
};

// Events of one or more voices until the buffer reaches bodyEnd bytes. Every started note is ended.
inline void writeMusic(TrackWriter& track, Bytes& out, std::size_t bodyEnd, std::span<const Voice> voices,
                       std::uint16_t division, Random& random) {
    struct Sounding {
        std::uint8_t note;
        std::uint8_t channel;
        std::uint32_t remaining;
    };
    std::array<Sounding, 8> sounding{};
    const auto releaseNote = [&](const Sounding& note, std::uint32_t delta) {
        const bool explicitOff = std::any_of(voices.begin(), voices.end(), [&](const Voice& v) {
            return v.channel == note.channel && v.explicitNoteOff;
        });
        if (explicitOff) {
            track.channel(delta, static_cast<std::uint8_t>(0x80 | note.channel), note.note, 64);
        } else {
            track.channel(delta, static_cast<std::uint8_t>(0x90 | note.channel), note.note, 0);
        }
    };
    std::size_t soundingCount = 0;
    const std::uint32_t step = std::max<std::uint32_t>(1, division / 4);
    // Advances time to the end of the note that ends first and releases it.
    const auto releaseEarliest = [&](std::uint32_t extraDelta) {
        std::size_t first = 0;
        for (std::size_t i = 1; i < soundingCount; ++i) {
            if (sounding[i].remaining < sounding[first].remaining) {
                first = i;
            }
        }
        const std::uint32_t wait = sounding[first].remaining;
        for (std::size_t i = 0; i < soundingCount; ++i) {
            sounding[i].remaining -= wait;
        }
        releaseNote(sounding[first], extraDelta + wait);
        sounding[first] = sounding[--soundingCount];
    };

    for (const Voice& voice : voices) {
        track.channel(0, static_cast<std::uint8_t>(0xB0 | voice.channel), 7,
                      static_cast<std::uint8_t>(90 + random.below(30)));
        track.channel(0, static_cast<std::uint8_t>(0xB0 | voice.channel), 10,
                      static_cast<std::uint8_t>(random.below(128)));
        if (voice.channel != 9) {
            track.channel(0, static_cast<std::uint8_t>(0xC0 | voice.channel), voice.program);
        }
    }

    std::uint32_t pending = 0; // ticks since the last written event
    while (out.size() < bodyEnd) {
        const Voice& voice = voices[random.below(static_cast<std::uint32_t>(voices.size()))];
        const auto noteOn = static_cast<std::uint8_t>(0x90 | voice.channel);
        const std::uint32_t roll = random.below(1000);
        if (roll < 12) {
            track.channel(pending, static_cast<std::uint8_t>(0xB0 | voice.channel),
                          static_cast<std::uint8_t>(random.chance(50) ? 11 : 1),
                          static_cast<std::uint8_t>(random.below(128)));
            pending = 0;
        } else if (roll < 20) {
            const std::uint32_t bend = 8192 + random.below(2048) - 1024;
            track.channel(pending, static_cast<std::uint8_t>(0xE0 | voice.channel),
                          static_cast<std::uint8_t>(bend & 0x7F), static_cast<std::uint8_t>(bend >> 7));
            pending = 0;
        } else if (roll < 22) {
            track.channel(pending, static_cast<std::uint8_t>(0xD0 | voice.channel),
                          static_cast<std::uint8_t>(random.below(128)));
            pending = 0;
        } else if (roll < 24 && voice.channel != 9) {
            track.channel(pending, static_cast<std::uint8_t>(0xC0 | voice.channel),
                          static_cast<std::uint8_t>((voice.program & 0xF8) | random.below(8)));
            pending = 0;
        } else if (roll < 26) {
            track.channel(pending, static_cast<std::uint8_t>(0xB0 | voice.channel), 64,
                          random.chance(50) ? 127 : 0);
            pending = 0;
        } else if (roll < 27) {
            track.meta(pending, 0x01, "fill");
            pending = 0;
        } else if (soundingCount < sounding.size() && (soundingCount == 0 || random.chance(45))) {
            const auto note = static_cast<std::uint8_t>(voice.lowNote + random.below(voice.noteRange));
            track.channel(pending, noteOn, note, static_cast<std::uint8_t>(40 + random.below(80)));
            sounding[soundingCount++] = {note, voice.channel, step * (1 + random.below(4))};
            pending = 0;
        } else {
            releaseEarliest(pending);
            pending = 0;
        }
        if (soundingCount == 0 && random.chance(30)) {
            pending += step * random.below(3); // a rest
        }
    }
    while (soundingCount > 0) {
        releaseEarliest(0);
    }
}

inline void writeConductor(TrackWriter& track, std::uint16_t division, std::uint32_t bars, Random& random) {
    track.meta(0, 0x03, "Conductor");
    track.meta(0, 0x02, "(c) Parvel synthetic data");
    track.meta(0, 0x58, std::string_view("\x04\x02\x18\x08", 4));
    track.meta(0, 0x59, std::string_view("\xFD\x00", 2));
    track.sysex(0, std::string_view("\x7E\x7F\x09\x01\xF7", 5)); // General MIDI on
    const std::uint32_t bar = 4u * division;
    for (std::uint32_t i = 0; i < bars; ++i) {
        track.tempo(i == 0 ? 0 : bar, 400000 + random.below(200000));
        if (i % 8 == 0) {
            track.meta(0, 0x06, "Section " + std::to_string(i / 8 + 1));
        }
    }
}

inline Voice voiceForTrack(int instrumentIndex, Random& random) {
    Voice voice;
    voice.channel = static_cast<std::uint8_t>(instrumentIndex % 16);
    if (voice.channel == 9) {
        voice.lowNote = 35;
        voice.noteRange = 47;
    } else if (instrumentIndex % 7 == 1) {
        voice.program = static_cast<std::uint8_t>(32 + random.below(8)); // bass family
        voice.lowNote = 28;
        voice.noteRange = 24;
    } else {
        voice.program = static_cast<std::uint8_t>(random.below(128));
        voice.lowNote = static_cast<std::uint8_t>(40 + random.below(24));
    }
    voice.explicitNoteOff = instrumentIndex % 4 == 2;
    return voice;
}

inline std::string trackName(const Voice& voice, int instrumentIndex) {
    if (voice.channel == 9) {
        return "Drums";
    }
    if (voice.program >= 32 && voice.program <= 39) {
        return "Bass " + std::to_string(instrumentIndex);
    }
    return "Part " + std::to_string(instrumentIndex);
}

} // namespace detail

// The file is a little larger than targetBytes (the last events of each track and the chunk framing).
inline Bytes make(const Options& options) {
    detail::Random random(options.seed);
    Bytes out;
    out.reserve(options.targetBytes + 4096);
    const int tracks = options.format == 0 ? 1 : std::max(1, options.trackCount);
    SMFHeader{options.format, static_cast<std::uint16_t>(tracks), options.division}.append(out);

    // Roughly one bar per 200 bytes of music gives a tempo map of plausible density.
    const auto bars = static_cast<std::uint32_t>(std::max<std::size_t>(4, options.targetBytes / 200 / 16));

    if (options.format == 0) {
        const std::size_t body = SMFWriter::beginTrackChunk(out);
        detail::TrackWriter track(out);
        detail::writeConductor(track, options.division, bars / 4, random);
        std::array<detail::Voice, 6> voices{};
        for (int i = 0; i < static_cast<int>(voices.size()); ++i) {
            voices[static_cast<std::size_t>(i)] = detail::voiceForTrack(i == 3 ? 9 : i, random);
        }
        detail::writeMusic(track, out, options.targetBytes, voices, options.division, random);
        track.endOfTrack(0);
        SMFWriter::finishTrackChunk(out, body);
        return out;
    }

    const std::size_t perTrack = options.targetBytes / static_cast<std::size_t>(std::max(1, tracks - 1));
    {
        const std::size_t body = SMFWriter::beginTrackChunk(out);
        detail::TrackWriter track(out);
        detail::writeConductor(track, options.division, bars, random);
        track.endOfTrack(0);
        SMFWriter::finishTrackChunk(out, body);
    }
    for (int index = 1; index < tracks; ++index) {
        const std::size_t body = SMFWriter::beginTrackChunk(out);
        detail::TrackWriter track(out);
        const detail::Voice voice = detail::voiceForTrack(index - 1, random);
        track.meta(0, SMFMetaType::trackName, detail::trackName(voice, index));
        const std::array<detail::Voice, 1> voices{voice};
        detail::writeMusic(track, out, body + perTrack, voices, options.division, random);
        track.endOfTrack(0);
        SMFWriter::finishTrackChunk(out, body);
    }
    return out;
}

} // namespace parvel::SyntheticSMF
