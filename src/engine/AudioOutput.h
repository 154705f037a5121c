#pragma once

#include "sequence/SongTime.h"

#include <memory>
#include <string>
#include <string_view>

typedef struct _fluid_hashtable_t fluid_settings_t;

namespace parvel {

// Fills audio on an output's own thread. The buffers come zeroed.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void renderAudio(int frames, float* left, float* right) = 0;
};

// A running output: its thread calls the renderer until the output is destroyed.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // "pulseaudio", "alsa", ... or "silent" for the clock that runs without a device.
    virtual const std::string& name() const = 0;
};

inline constexpr std::string_view silentOutputName = "silent";

struct OpenedAudioOutput {
    std::unique_ptr<AudioOutput> output;
    std::string failures; // the drivers that could not be opened, and why, for the log
};

// Opens `driver` ("" tries "pulseaudio", then "alsa"; "silent" opens no device). When no device opens, a
// silent output advances in real time so that playback still moves on. `settings` must outlive it.
OpenedAudioOutput openAudioOutput(fluid_settings_t* settings, std::string_view driver, SampleRate rate,
                                  AudioRenderer& renderer);

// The output without a device, on its own.
std::unique_ptr<AudioOutput> openSilentAudioOutput(SampleRate rate, AudioRenderer& renderer);

} // namespace parvel
