#pragma once

#include <string>

namespace parvel {

// Why a song cannot be played or rendered: what the player and the song model below it report. The
// kind lets a caller say which part failed; the description is the whole story for a person.
struct MIDIFilePlayerError {
    enum class Kind {
        soundFontMissing,    // no SoundFont file at any of the paths tried
        soundFontUnreadable, // a file was there but could not be used as a SoundFont
        audioUnavailable,    // the synthesizer or the audio output could not be set up
        songUnplayable,      // the data is not a song the player can play
        outputUnwritable,    // the rendered audio could not be written
    };
    Kind kind = Kind::songUnplayable;
    std::string description;
};

} // namespace parvel
