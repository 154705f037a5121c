#pragma once

#include "base/MIDIFilePlayerError.h"

#include <optional>
#include <string>
#include <string_view>

namespace parvel {

// The window's texts for a player failure that is no fault of the song: the sounds or the audio are
// missing. The file field and the status field show them instead of a load error's.
struct ParvelPlayerProblemText {
    std::string userMessage;
    std::string statusText;
};

// The status field's text while sound reaches no device.
inline constexpr std::string_view noSoundOutputStatus = "No Sound Output";

// Absent for a song the player cannot play: that is a load error like any other.
inline std::optional<ParvelPlayerProblemText> playerProblemText(const MIDIFilePlayerError& error) {
    switch (error.kind) {
    case MIDIFilePlayerError::Kind::songUnplayable:
    case MIDIFilePlayerError::Kind::outputUnwritable: // offline rendering only
        return std::nullopt;
    case MIDIFilePlayerError::Kind::soundFontMissing:
        return ParvelPlayerProblemText{"No General MIDI SoundFont", "No SoundFont"};
    case MIDIFilePlayerError::Kind::soundFontUnreadable:
        return ParvelPlayerProblemText{"SoundFont unreadable", "SoundFont Error"};
    case MIDIFilePlayerError::Kind::audioUnavailable:
        return ParvelPlayerProblemText{"The sound engine stopped", std::string(noSoundOutputStatus)};
    }
    return std::nullopt;
}

} // namespace parvel
