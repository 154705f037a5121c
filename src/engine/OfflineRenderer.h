#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "engine/Sequencer.h"
#include "engine/SoundFontLocator.h"
#include "engine/Synthesizer.h"
#include "sequence/SequencedSong.h"
#include "sequence/SongTime.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace parvel {

struct RenderOptions {
    std::string soundFontPath; // empty: PARVEL_SOUNDFONT, then the system default
    SampleRate sampleRate;
    std::string systemSoundFontPath = defaultSystemSoundFontPath;
    bool effects = true; // reverb and chorus
    // Cores rendering voices; 0: as many as the machine has, at most 4 (renderToWav: one for a song
    // that never holds 20 notes at once).
    int threads = 0;
    // When set (from any thread or a signal handler), rendering stops before the next event is sent or
    // the next synthesizer block rendered, and a render to a file leaves nothing.
    const std::atomic<bool>* cancel = nullptr;
};

struct StereoBuffer {
    std::vector<float> left;
    std::vector<float> right;
};

// The real-time engine's sequencer and synthesizer without an audio device: renders on the caller's
// thread as fast as it can, with the same transport (play from a position, seek, stop).
class OfflineRenderer {
public:
    static Expected<std::unique_ptr<OfflineRenderer>, MIDIFilePlayerError> make(const RenderOptions& options);

    // Replaces the song; the one before stops. Returns the new song's duration.
    Expected<Seconds, MIDIFilePlayerError> load(ByteView smf);
    // The same for a song already sequenced at this renderer's sample rate.
    Expected<Seconds, MIDIFilePlayerError> load(SequencedSong song);
    // Enters the song at `from` (also a seek while playing): sounding voices stop, the chased state is
    // restored, and playing goes on from there.
    void play(Seconds from = {});
    // Releases every note; tails go on sounding in what is rendered next.
    void stop();
    bool isPlaying() const { return sequencer_.isPlaying(); }
    // Where playing is, or where it stopped or ended.
    Seconds position() const;
    const SequencedSong* song() const { return song_ ? &*song_ : nullptr; }

    // The next `frames` frames of audio (once cancelled, those before it and silence).
    StereoBuffer render(Samples frames);
    // The next frames into both spans (as many as the shorter holds), overwriting them. Returns how many
    // were rendered: all of them unless the render was cancelled, when the rest are silent.
    std::size_t render(std::span<float> left, std::span<float> right);

    int activeVoiceCount() const { return synth_->activeVoiceCount(); }
    SampleRate sampleRate() const { return synth_->sampleRate(); }
    const std::string& soundFontPath() const { return synth_->soundFontPath(); }

private:
    OfflineRenderer(std::unique_ptr<Synthesizer> synth, const std::atomic<bool>* cancel)
        : synth_(std::move(synth)), sequencer_(*synth_) {
        sequencer_.setCancel(cancel);
    }

    std::unique_ptr<Synthesizer> synth_;
    Sequencer sequencer_;
    std::optional<SequencedSong> song_;
    bool started_ = false;
};

// Past the last event rendering goes on until no voice sounds and the effects have died away, but for
// at most this long.
inline constexpr Seconds maxRenderTail{5.0};

struct RenderSummary {
    Samples frames;
    Seconds songDuration;
    std::string soundFontPath;
};

// Called now and then with the part of the song rendered so far, 0 to 1.
using RenderProgress = std::function<void(double fraction)>;

// The whole song and its tail, from position 0.
Expected<StereoBuffer, MIDIFilePlayerError> renderToBuffer(ByteView smf, const RenderOptions& options);

// The whole song and its tail as a 16-bit stereo WAV file, written to a temporary file and renamed
// over `path` when complete. A song whose audio could pass the 4 GiB a WAV file holds is refused
// before anything is written or the SoundFont is loaded; the first failed write ends the render.
Expected<RenderSummary, MIDIFilePlayerError> renderToWav(ByteView smf, const std::filesystem::path& path,
                                                         const RenderOptions& options,
                                                         const RenderProgress& progress = {});

} // namespace parvel
