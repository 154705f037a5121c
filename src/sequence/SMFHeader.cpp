#include "sequence/SMFHeader.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"

#include <string>

namespace parvel {

Expected<SMFHeader, MIDIFilePlayerError> SMFHeader::read(ByteView smf) {
    if (!SMFTrackEventWalker::hasHeaderChunk(smf)) {
        return MIDIFilePlayerError{"The data is not a Standard MIDI File."};
    }
    SMFHeader header;
    header.format = SMFByteCodec::readU16(smf, 8);
    header.trackCount = SMFByteCodec::readU16(smf, 10);
    header.division = SMFByteCodec::readU16(smf, 12);
    if (header.format > 1) {
        return MIDIFilePlayerError{"Standard MIDI Files of format " + std::to_string(header.format) +
                                   " cannot be played; only formats 0 and 1 can."};
    }
    return header;
}

} // namespace parvel
