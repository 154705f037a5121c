#pragma once

#include <string>

namespace parvel {

// Why a song cannot be played: what the player and the song model below it report.
struct MIDIFilePlayerError {
    std::string description;
};

} // namespace parvel
