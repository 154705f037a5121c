#pragma once

#include "engine/PlaybackEngine.h"

namespace parvel {

// User-defaults keys that override the engine's choices: a SoundFont file, and an audio driver
// ("pulseaudio", "alsa", ... or "silent").
inline constexpr const char* soundFontPathKey = "ParvelSoundFontPath";
inline constexpr const char* audioDriverKey = "ParvelAudioDriver";

// `defaults` is the applications' settings store (ParvelUserDefaults); taken by its `stringForKey` alone so
// that the engine needs nothing of the platform layer.
template <typename Defaults> PlaybackEngineOptions playbackEngineOptions(const Defaults& defaults) {
    PlaybackEngineOptions options;
    options.soundFontPath = defaults.stringForKey(soundFontPathKey).value_or("");
    options.audioDriver = defaults.stringForKey(audioDriverKey).value_or("");
    return options;
}

} // namespace parvel
