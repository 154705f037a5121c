#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"
#include "midi/SMFHeader.h"

namespace parvel {

// The header of a Standard MIDI File the player can play: refuses anything without a valid header
// chunk, and formats other than 0 and 1.
[[nodiscard]] Expected<SMFHeader, MIDIFilePlayerError> readPlayableSMFHeader(ByteView smf);

} // namespace parvel
