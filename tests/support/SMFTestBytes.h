#pragma once

#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFWriter.h"

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace parvel::testsupport {

// "4D 54 68 64 ": the bytes of a failing case, for test messages.
inline std::string hex(ByteView bytes) {
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0');
    for (auto b : bytes) {
        out << std::setw(2) << int(b) << ' ';
    }
    return out.str();
}

// A Standard MIDI File around track bodies taken as they stand (no end of track added). `declared`
// overrides the header's track count.
inline Bytes smfFile(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& tracks,
                     int declared = -1) {
    return SMFWriter::file(
        SMFHeader{format, static_cast<std::uint16_t>(declared < 0 ? tracks.size() : declared), division},
        tracks);
}

} // namespace parvel::testsupport
