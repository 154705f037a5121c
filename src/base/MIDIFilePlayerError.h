#pragma once

#include <string>

namespace parvel {

// Why a song cannot be played: what the player and the song model below it report.
struct MIDIFilePlayerError {
    enum class Kind {
        songUnplayable,      // the data is not a song the player can play
        soundFontMissing,    // no SoundFont file at any place tried
        soundFontUnreadable, // a SoundFont file was found but could not be read
        audioUnavailable,    // the sound engine cannot take commands (its audio has stopped)
    };

    std::string description;
    Kind kind = Kind::songUnplayable;
};

} // namespace parvel
