#pragma once

#include "platform/ParvelUserDefaults.h"
#include "platform/PlaybackEngine.h"

namespace parvel {

// User-defaults keys that override the engine's choices: a SoundFont file, and an audio driver
// ("pulseaudio", "alsa", ... or "silent").
inline constexpr const char* soundFontPathKey = "ParvelSoundFontPath";
inline constexpr const char* audioDriverKey = "ParvelAudioDriver";

inline PlaybackEngineOptions playbackEngineOptions(const ParvelUserDefaults& defaults) {
    PlaybackEngineOptions options;
    options.soundFontPath = defaults.stringForKey(soundFontPathKey).value_or("");
    options.audioDriver = defaults.stringForKey(audioDriverKey).value_or("");
    return options;
}

} // namespace parvel
