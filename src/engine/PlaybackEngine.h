#pragma once

#include "base/Expected.h"
#include "base/MIDIFilePlayer.h"
#include "engine/AudioOutput.h"
#include "engine/Sequencer.h"
#include "engine/SoundFontLocator.h"
#include "engine/SpscQueue.h"
#include "engine/Synthesizer.h"
#include "sequence/ChannelStateChase.h"
#include "sequence/SequencedSong.h"
#include "sequence/SongTime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace parvel {

struct PlaybackEngineOptions {
    std::string soundFontPath; // the user's choice; empty: PARVEL_SOUNDFONT, then the system default
    std::string audioDriver;   // empty: "pulseaudio", then "alsa"; "silent": no device
    SampleRate sampleRate;
    std::string systemSoundFontPath = defaultSystemSoundFontPath;
};

struct PlaybackEngineInfo {
    std::string soundFontPath;
    std::string outputName;     // the output opened last: "pulseaudio", "alsa", ... or "silent"
    std::string outputFailures; // drivers that could not be opened before it
    SampleRate sampleRate;
};

// What the audio thread tells one player about its runs. Written by the audio thread only.
struct PlaybackStatus {
    std::atomic<std::uint64_t> acknowledged{0}; // the player's last command the audio thread has taken
    std::atomic<std::uint64_t> finishedRun{0};  // the play command whose run has ended
    std::atomic<std::int64_t> playhead{0};      // frames
};

// The process's one synthesizer, its SoundFont and its audio output, shared by every player. Loading
// runs on the engine's own thread, which also opens the output when there is something to play and
// closes it once everything has fallen silent, so an idle engine does no periodic work. Players talk to
// the audio thread through a lock-free command queue; the audio thread never waits on anyone.
class PlaybackEngine final : private AudioRenderer {
public:
    explicit PlaybackEngine(PlaybackEngineOptions options);
    ~PlaybackEngine() override;
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // Waits until the synthesizer is loaded and an output has been tried once.
    Expected<PlaybackEngineInfo, MIDIFilePlayerError> waitUntilReady();
    SampleRate sampleRate() const { return options_.sampleRate; }
    bool isOutputOpen() const { return outputOpen_.load(std::memory_order_acquire); }

    // Commands; each returns its id (ids grow). `play` enters the song at the plan's frame, ending any
    // other run at once; `stop` releases the notes of `status`'s run if it is the one playing.
    std::uint64_t play(std::shared_ptr<const SequencedSong> song, std::shared_ptr<PlaybackStatus> status,
                       std::shared_ptr<const ChasePlan> plan);
    std::uint64_t stop(std::shared_ptr<PlaybackStatus> status);

private:
    struct Command {
        bool isPlay = false;
        std::uint64_t id = 0;
        std::shared_ptr<const SequencedSong> song;
        std::shared_ptr<PlaybackStatus> status;
        std::shared_ptr<const ChasePlan> plan;
    };
    struct Run {
        std::shared_ptr<const SequencedSong> song;
        std::shared_ptr<PlaybackStatus> status;
        std::uint64_t id = 0;
    };
    enum class OutputState : int { running, idleReported, closing };

    std::uint64_t enqueue(Command command);
    void wake();

    // Engine thread.
    void runEngineThread();
    void openOutput();
    void closeOutput();

    // Audio thread.
    void renderAudio(int frames, float* left, float* right) override;
    void takeCommands();
    void endRun();
    void retire(std::shared_ptr<const void> object);

    PlaybackEngineOptions options_;

    std::mutex readyMutex_;
    std::condition_variable readyChanged_;
    std::optional<Expected<PlaybackEngineInfo, MIDIFilePlayerError>> ready_;

    std::mutex producerMutex_; // between players; never taken by the audio thread
    std::uint64_t nextId_ = 1;
    SpscQueue<Command, 128> commands_;
    SpscQueue<std::shared_ptr<const void>, 256> retired_;
    std::atomic<std::uint32_t> wakeups_{0};
    std::atomic<bool> shuttingDown_{false};
    std::atomic<OutputState> outputState_{OutputState::running};
    std::atomic<bool> outputOpen_{false};

    // Owned by the audio thread while an output is open, else by the engine thread.
    std::unique_ptr<Synthesizer> synth_;
    std::optional<Sequencer> sequencer_;
    Run active_;
    std::int64_t quietFrames_ = 0;

    std::unique_ptr<AudioOutput> output_; // engine thread
    std::thread engineThread_;
};

} // namespace parvel
