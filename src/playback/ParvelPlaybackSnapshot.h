#pragma once

#include "base/Bytes.h"
#include "base/MIDIFilePlayer.h"

#include <memory>

namespace parvel {

// The Standard MIDI File chosen to play, shared with the playback state, whether it is the
// loudness-processed variant, and what the player factory prepared of it (null when nothing). Snapshots
// are equal when they share the same bytes: a song's bytes never change once loaded.
struct ParvelPlaybackSnapshot {
    SharedBytes data;
    bool isLoud = false;
    std::shared_ptr<const PreparedMIDIFile> prepared;

    friend bool operator==(const ParvelPlaybackSnapshot&, const ParvelPlaybackSnapshot&) = default;
};

} // namespace parvel
