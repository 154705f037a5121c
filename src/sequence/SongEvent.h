#pragma once

#include "sequence/SongTime.h"

#include <cstdint>

namespace parvel {

enum class SongEventKind : std::uint8_t {
    channel, // a channel voice or mode message; data bytes already masked to 7 bits
    systemExclusive,
    systemReset, // a General MIDI, GS or XG "system on" or reset message
};

// One message for the synthesizer at its frame.
struct SongEvent {
    Samples at;
    SongEventKind kind = SongEventKind::channel;
    std::uint8_t status = 0; // 0x80-0xEF for channel messages, 0xF0 otherwise
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    // Where the system-exclusive body (without the 0xF0 and the closing 0xF7) lies in the song's sysex
    // store; SequencedSong::sysexBody finds its length there. Songs hold tens of millions of events, so
    // an event is kept to 16 bytes.
    std::uint32_t sysexOffset = 0;

    std::uint8_t channel() const { return status & 0x0Fu; }
    std::uint8_t type() const { return status & 0xF0u; }
};

static_assert(sizeof(SongEvent) == 16);

} // namespace parvel
