#pragma once

#include "base/Bytes.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"
#include "midi/SMFWriter.h"
#include "support/SMFTestBytes.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace parvel::testing {

inline constexpr const char* smallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Builds Standard MIDI Files from events at absolute ticks, one track at a time.
class TestSong {
public:
    explicit TestSong(std::uint16_t division = 480, std::uint16_t format = 1)
        : division_(division), format_(format) {}

    TestSong& track() {
        tracks_.emplace_back();
        return *this;
    }
    // Raw event bytes after the delta time (status included).
    TestSong& event(std::uint32_t tick, std::initializer_list<std::uint8_t> bytes) {
        return event(tick, Bytes(bytes));
    }
    TestSong& event(std::uint32_t tick, Bytes bytes) {
        if (tracks_.empty()) {
            track();
        }
        tracks_.back().add(tick, std::move(bytes));
        return *this;
    }
    TestSong& tempo(std::uint32_t tick, std::uint32_t microsecondsPerQuarter) {
        Bytes bytes;
        SMFWriter::appendMetaEvent(SMFMetaType::setTempo, SMFWriter::tempoPayload(microsecondsPerQuarter),
                                   bytes);
        return event(tick, std::move(bytes));
    }
    TestSong& note(std::uint32_t tick, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                   std::uint32_t length) {
        event(tick, {static_cast<std::uint8_t>(0x90 | channel), key, velocity});
        return event(tick + length, {static_cast<std::uint8_t>(0x80 | channel), key, 0});
    }
    TestSong& controller(std::uint32_t tick, std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
        return event(tick, {static_cast<std::uint8_t>(0xB0 | channel), number, value});
    }
    TestSong& program(std::uint32_t tick, std::uint8_t channel, std::uint8_t number) {
        return event(tick, {static_cast<std::uint8_t>(0xC0 | channel), number});
    }
    TestSong& sysex(std::uint32_t tick, std::initializer_list<std::uint8_t> bodyWithEox) {
        Bytes bytes{0xF0};
        SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(bodyWithEox.size()), bytes);
        bytes.insert(bytes.end(), bodyWithEox.begin(), bodyWithEox.end());
        return event(tick, std::move(bytes));
    }
    // The end-of-track event lands at this tick instead of at the last event's.
    TestSong& endAt(std::uint32_t tick) {
        if (tracks_.empty()) {
            track();
        }
        tracks_.back().endAt(tick);
        return *this;
    }

    Bytes bytes() const {
        std::vector<Bytes> bodies;
        for (const SMFTrackWriter& track : tracks_) {
            bodies.push_back(track.body());
        }
        return SMFWriter::file(SMFHeader{format_, static_cast<std::uint16_t>(tracks_.size()), division_},
                               bodies);
    }

private:
    std::uint16_t division_;
    std::uint16_t format_;
    std::vector<SMFTrackWriter> tracks_;
};

// A format-0 song of `ticks` ticks, each about one synthesizer block (64 frames at 44100 Hz) long,
// that starts and at once ends `notesPerTick` notes on every tick: far more than there are voices, so
// the synthesizer spends long in every block stealing voices, and warns about the notes it cannot start.
inline Bytes denseSong(std::uint32_t ticks, std::uint32_t notesPerTick) {
    Bytes track;
    SMFWriter::appendMetaEvent(SMFMetaType::setTempo, SMFWriter::tempoPayload(696000), track);
    track.insert(track.begin(), 0); // its delta time
    for (std::uint32_t tick = 0; tick < ticks; ++tick) {
        for (std::uint32_t i = 0; i < notesPerTick; ++i) {
            auto channel = static_cast<std::uint8_t>(i / 128 % 15);
            channel += channel >= 9 ? 1 : 0; // not the drums
            const auto key = static_cast<std::uint8_t>(i % 128);
            const std::uint8_t delta = tick > 0 && i == 0 ? 1 : 0;
            track.insert(track.end(), {delta, static_cast<std::uint8_t>(0x90 | channel), key, 100, 0,
                                       static_cast<std::uint8_t>(0x80 | channel), key, 0});
        }
    }
    track.insert(track.end(), {0, 0xFF, 0x2F, 0});
    return SMFWriter::file(SMFHeader{0, 1, 480}, std::vector<Bytes>{std::move(track)});
}

using testsupport::hex;

} // namespace parvel::testing
