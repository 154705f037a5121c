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

// How the sound server lists the program and its stream.
struct AudioClientIdentity {
    std::string applicationName = "Parvel";
    std::string applicationId;       // the bundle identifier
    std::string iconName = "parvel"; // the installed icon's name, the desktop entry's too
    std::string mediaName;           // what is playing: the song's file name; empty: the application name
};

// A running output: its thread calls the renderer until the output fails or is destroyed.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // "pulseaudio", "alsa", ... or "silent" for the clock that runs without a device.
    virtual const std::string& name() const = 0;
    // True once the device or the sound server has gone; the renderer is not called again. Any thread.
    virtual bool hasFailed() const { return false; }
    // Why, once it has failed.
    virtual std::string failure() const { return {}; }
    virtual void setMediaName(const std::string&) {}
};

inline constexpr std::string_view silentOutputName = "silent";
inline constexpr std::string_view pulseAudioOutputName = "pulseaudio";

struct OpenedAudioOutput {
    std::unique_ptr<AudioOutput> output;
    std::string failures; // the drivers that could not be opened, and why, for the log
};

// Opens `driver` ("" tries "pulseaudio", then "alsa"; "silent" opens no device). When no device opens, a
// silent output advances in real time so that playback still moves on. `settings` must outlive it.
// "pulseaudio" is our own stream to the sound server; other names are the synthesizer library's drivers.
OpenedAudioOutput openAudioOutput(fluid_settings_t* settings, std::string_view driver, SampleRate rate,
                                  AudioRenderer& renderer, const AudioClientIdentity& identity = {});

// The output without a device, on its own.
std::unique_ptr<AudioOutput> openSilentAudioOutput(SampleRate rate, AudioRenderer& renderer);

} // namespace parvel
