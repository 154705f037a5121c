#pragma once

#include "base/Bytes.h"
#include "base/MIDIFilePlayer.h"
#include "midi2/MIDI2ClipBuilder.h"

#include <memory>

namespace parvel {

// A song's loudness-processed variant with the MIDI 2.0 clip companion built from it: the slow part of
// the first play with Loudness on, made ahead of time on a worker.
struct ParvelLoudVariant {
    Bytes data;
    Bytes companion;
    MIDI2ClipBuildSummary companionSummary;
    // What the player factory made of `data` ahead of its player; null when none was made.
    std::shared_ptr<const PreparedMIDIFile> prepared;

    // Pure; any thread.
    [[nodiscard]] static ParvelLoudVariant make(ByteView original);
};

} // namespace parvel
