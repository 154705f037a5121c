#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"

#include <cstdint>

namespace parvel {

// The "MThd" chunk of a Standard MIDI File, as far as playing it needs.
struct SMFHeader {
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0;
    std::uint16_t division = 0;

    // Refuses data that is not a Standard MIDI File of format 0 or 1: fewer than 14 bytes, no "MThd",
    // or a header length other than 6.
    static Expected<SMFHeader, MIDIFilePlayerError> read(ByteView smf);
};

} // namespace parvel
