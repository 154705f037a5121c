#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"

#include <cstdint>
#include <string>

namespace parvel {

struct SMFHeaderError {
    enum class Kind { tooShort, missingHeaderChunk, badHeaderLength };
    Kind kind = Kind::tooShort;
    std::string description;
};

// The "MThd" chunk at the start of every Standard MIDI File: the chunk type, its length (always 6), then
// format, track count and division as big-endian 16-bit values. Track chunks follow from byte 14.
struct SMFHeader {
    static constexpr std::size_t size = 14;
    static constexpr std::uint32_t chunkLength = 6;

    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    // Ticks per quarter note, or with bit 15 set a time code: the negated frames per second in the high
    // byte, ticks per frame in the low byte.
    std::uint16_t division = 0;

    // Refuses fewer than 14 bytes, no "MThd", or a header length other than 6. Any format is read.
    [[nodiscard]] static Expected<SMFHeader, SMFHeaderError> read(ByteView data);
    // Appends the 14 header bytes.
    void append(Bytes& out) const;

    bool hasPlayableFormat() const { return format == 0 || format == 1; }
    bool hasTimeCodeDivision() const { return (division & 0x8000) != 0; }
};

} // namespace parvel
