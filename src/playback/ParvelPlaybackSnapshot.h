#pragma once

#include "base/Bytes.h"

namespace parvel {

// The Standard MIDI File chosen to play, and whether it is the loudness-processed variant.
struct ParvelPlaybackSnapshot {
    Bytes data;
    bool isLoud = false;

    friend bool operator==(const ParvelPlaybackSnapshot&, const ParvelPlaybackSnapshot&) = default;
};

} // namespace parvel
