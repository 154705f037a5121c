#include "sequence/PlayableSMFHeader.h"

#include <string>

namespace parvel {

Expected<SMFHeader, MIDIFilePlayerError> readPlayableSMFHeader(ByteView smf) {
    auto header = SMFHeader::read(smf);
    if (!header) {
        return MIDIFilePlayerError{MIDIFilePlayerError::Kind::songUnplayable,
                                   "The data is not a Standard MIDI File."};
    }
    if (!header->hasPlayableFormat()) {
        return MIDIFilePlayerError{MIDIFilePlayerError::Kind::songUnplayable,
                                   "Standard MIDI Files of format " + std::to_string(header->format) +
                                       " cannot be played; only formats 0 and 1 can."};
    }
    return header.value();
}

} // namespace parvel
