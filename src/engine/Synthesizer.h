#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "engine/SoundFontLocator.h"
#include "sequence/ShortMessage.h"
#include "sequence/SongTime.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace parvel {

// The sample rates the synthesizer supports.
inline constexpr SampleRate minSampleRate{8000};
inline constexpr SampleRate maxSampleRate{96000};

// Why the synthesizer cannot run at `rate`; none when it can.
std::optional<MIDIFilePlayerError> unsupportedSampleRate(SampleRate rate);

struct SynthesizerOptions {
    std::string soundFontPath; // an explicit choice; empty: none
    SampleRate sampleRate;
    std::string systemSoundFontPath = defaultSystemSoundFontPath;
    bool effects = true; // reverb and chorus; their modulation makes renders depend on the time since start
    int threads = 1;     // voices are rendered on this many cores
};

// One synthesizer with one loaded SoundFont. Not thread-safe: one thread at a time drives it.
// Everything sent goes through SynthInputPolicy first.
class Synthesizer {
public:
    // Loads the SoundFont SoundFontLocator chooses.
    static Expected<std::unique_ptr<Synthesizer>, MIDIFilePlayerError>
    load(const SynthesizerOptions& options);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    const std::string& soundFontPath() const { return soundFontPath_; }
    SampleRate sampleRate() const { return rate_; }
    // For audio drivers, which read their options from the same settings.
    fluid_settings_t* settings() const { return settings_; }

    void send(ShortMessage message);
    void sendSysex(ByteView body);

    // Back to power-on state: every voice stops at once, controllers, programs and tunings reset.
    void resetSystem();
    // Pedals up and every note released; release tails go on sounding.
    void releaseAllNotes();
    int activeVoiceCount() const;

    // Adds `frames` frames of audio (effects included) to `left` and `right`.
    void render(int frames, float* left, float* right);
    // The synthesizer renders in blocks of this many frames and applies what it is sent when it starts
    // its next block; blocks start where framesRendered() is a multiple of it.
    int blockFrames() const { return blockFrames_; }
    std::int64_t framesRendered() const { return framesRendered_; }

private:
    Synthesizer() = default;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::string soundFontPath_;
    SampleRate rate_;
    int blockFrames_ = 64;
    std::int64_t framesRendered_ = 0;
};

} // namespace parvel
