#include "sequence/PlayableSMFHeader.h"

#include <string>

namespace parvel {

Expected<SMFHeader, MIDIFilePlayerError> readPlayableSMFHeader(ByteView smf) {
    auto header = SMFHeader::read(smf);
    if (!header) {
        return MIDIFilePlayerError{"The data is not a Standard MIDI File.",
                                   MIDIFilePlayerError::Kind::songUnplayable};
    }
    if (!header->hasPlayableFormat()) {
        return MIDIFilePlayerError{"Standard MIDI Files of format " + std::to_string(header->format) +
                                       " cannot be played; only formats 0 and 1 can.",
                                   MIDIFilePlayerError::Kind::songUnplayable};
    }
    return header.value();
}

} // namespace parvel
