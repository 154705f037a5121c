#pragma once

#include "sequence/SongTime.h"

#include <algorithm>
#include <cstdint>

namespace parvel {

enum class SongEventKind : std::uint8_t {
    channel, // a channel voice or mode message; data bytes already masked to 7 bits
    systemExclusive,
    systemReset, // a General MIDI, GS or XG "system on" or reset message
};

// One message for the synthesizer at its frame. Songs hold tens of millions of events, so an event is
// 8 bytes: the frame in the low 40 bits, then the status and two data bytes. A system message has the
// status 0xF0 and its kind in the first data byte; its body lies in the song's sysex store
// (SequencedSong::sysexBody).
class SongEvent {
public:
    // Later frames are held at this one: about 290 days at 44.1 kHz.
    static constexpr std::int64_t lastFrame = (std::int64_t{1} << 40) - 1;

    SongEvent() = default;

    [[nodiscard]] static SongEvent channelMessage(Samples at, std::uint8_t status, std::uint8_t data1,
                                                  std::uint8_t data2 = 0) {
        return SongEvent(at, status, data1, data2);
    }
    // `kind` is systemExclusive or systemReset.
    [[nodiscard]] static SongEvent systemMessage(Samples at, SongEventKind kind) {
        return SongEvent(at, 0xF0, static_cast<std::uint8_t>(kind), 0);
    }

    Samples at() const { return Samples{static_cast<std::int64_t>(bits_ & frameMask)}; }
    void setAt(Samples at) { bits_ = (bits_ & ~frameMask) | clampedFrame(at); }
    SongEventKind kind() const {
        return status() < 0xF0 ? SongEventKind::channel : static_cast<SongEventKind>(data1());
    }
    std::uint8_t status() const { return byteAt(40); } // 0x80-0xEF for channel messages, 0xF0 otherwise
    std::uint8_t data1() const { return byteAt(48); }
    std::uint8_t data2() const { return byteAt(56); }
    std::uint8_t channel() const { return status() & 0x0Fu; }
    std::uint8_t type() const { return status() & 0xF0u; }

private:
    static constexpr std::uint64_t frameMask = (std::uint64_t{1} << 40) - 1;

    SongEvent(Samples at, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
        : bits_(clampedFrame(at) | std::uint64_t{status} << 40 | std::uint64_t{data1} << 48 |
                std::uint64_t{data2} << 56) {}

    static std::uint64_t clampedFrame(Samples at) {
        return static_cast<std::uint64_t>(std::clamp<std::int64_t>(at.count, 0, lastFrame));
    }
    std::uint8_t byteAt(int shift) const { return static_cast<std::uint8_t>(bits_ >> shift); }

    std::uint64_t bits_ = 0;
};

static_assert(sizeof(SongEvent) == 8);

} // namespace parvel
