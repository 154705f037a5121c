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
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace parvel {

struct PlaybackEngineOptions {
    std::string soundFontPath; // the user's choice; empty: PARVEL_SOUNDFONT, then the system default
    std::string audioDriver;   // empty: "pulseaudio", then "alsa"; "silent": no device
    SampleRate sampleRate;
    std::string systemSoundFontPath = defaultSystemSoundFontPath;
    AudioClientIdentity client = {}; // how the sound server lists us
    // Opens the output in place of `audioDriver`: tests that call the renderer themselves, so that
    // positions are exact. Empty: the drivers.
    std::function<std::unique_ptr<AudioOutput>(AudioRenderer&)> openOutput = {};
    // The synthesizer and the SoundFont load only once startLoading() is called (a window that shows
    // first); else at once.
    bool loadWhenAsked = false;
};

struct PlaybackEngineInfo {
    std::string soundFontPath;
    std::string outputName;     // the output opened last: "pulseaudio", "alsa", ... or "silent"
    std::string outputFailures; // drivers that could not be opened before it
    SampleRate sampleRate;
};

using PlaybackEngineReadiness = Expected<PlaybackEngineInfo, MIDIFilePlayerError>;

// What the audio thread tells one player about its runs. Written by the audio thread only.
struct PlaybackStatus {
    std::atomic<std::uint64_t> acknowledged{0}; // the player's last command the audio thread has taken
    std::atomic<std::uint64_t> finishedRun{0};  // the play command whose run has ended
    std::atomic<std::int64_t> playhead{0};      // frames
};

// Whether sound reaches a device. `lost` is set when the device or sound server went away while an
// output was open (playback goes on in time, unheard), and cleared when a device output opens again.
struct SoundOutputStatus {
    bool lost = false;
    std::string outputName;
    std::string reason; // why it was lost
};

// The process's one synthesizer, its SoundFont and its audio output, shared by every player.
//
// Threads and who owns what:
//   caller (any one thread at a time per player; the players' main thread) — sends commands; never waits
//       for the engine: a command that cannot be queued fails at once.
//   engine thread — loads the synthesizer (at once, or when asked), opens and closes outputs, frees what the
//   audio thread has
//       retired, hands queued log messages to the sink, calls the readiness and status handlers. It
//       wakes on a command, and every 40 ms while an output is open; with the output closed it sleeps.
//   audio thread (the open output's; with `openOutput`, whichever thread calls the renderer, one at a
//       time) — takes commands and renders. Never allocates, frees, locks, waits or makes a system
//       call: objects it is done with go to the retire queue, whose room every command reserves before
//       it is queued, so that queue is never full.
//
//   state        synthesizer, sequencer and runs owned by   next
//   loading      engine thread                               ready (output opened once) or failed
//   failed       engine thread: every command fails; queued ones end their runs at once
//   ready/closed engine thread                               a command queued -> running
//   running      audio thread                                silent 0.25 s, no command -> idle
//                                                            output failed -> running on the silent clock
//   idle         audio thread (renders nothing)              a command -> running; engine thread -> closing
//   closing      engine thread (after the output's thread stopped)          -> closed
class PlaybackEngine final : private AudioRenderer {
public:
    explicit PlaybackEngine(PlaybackEngineOptions options);
    ~PlaybackEngine() override;
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // With `loadWhenAsked`: the engine thread starts loading (once; later calls do nothing).
    void startLoading();
    // Waits until the synthesizer is loaded and an output has been tried once (tools and tests); with
    // `loadWhenAsked`, loading must have been asked for.
    PlaybackEngineReadiness waitUntilReady();
    // Without waiting: the outcome of loading once it is known.
    std::optional<PlaybackEngineReadiness> readiness() const;
    // Calls `handler` once loading has ended: at once on this thread if it has, else on the engine's
    // thread.
    void whenReady(std::function<void(const PlaybackEngineReadiness&)> handler);
    // Called on the engine's thread whenever the sound output is lost or comes back.
    void setSoundOutputStatusHandler(std::function<void(const SoundOutputStatus&)> handler);
    bool isSoundOutputLost() const { return soundOutputLost_.load(std::memory_order_acquire); }
    // What the sound server shows as playing (the song's file name); taken up by the open output.
    void setMediaName(std::string name);

    SampleRate sampleRate() const { return options_.sampleRate; }
    bool isOutputOpen() const { return outputOpen_.load(std::memory_order_acquire); }

    // Commands; each returns its id (ids grow). `play` enters the song at the plan's frame, ending any
    // other run at once; `stop` releases the notes of `status`'s run if it is the one playing. They fail
    // when the SoundFont could not be loaded, or when the queue is full because the audio has stopped.
    Expected<std::uint64_t, MIDIFilePlayerError> play(std::shared_ptr<const SequencedSong> song,
                                                      std::shared_ptr<PlaybackStatus> status,
                                                      std::shared_ptr<const ChasePlan> plan);
    Expected<std::uint64_t, MIDIFilePlayerError> stop(std::shared_ptr<PlaybackStatus> status);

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
    static constexpr std::size_t commandCapacity = 1024;
    static constexpr std::size_t retiredCapacity = 4096; // at least 3 per command, plus a run

    Expected<std::uint64_t, MIDIFilePlayerError> enqueue(Command command);
    void wake();

    // Engine thread.
    void runEngineThread();
    bool waitUntilAskedToLoad(); // false: the engine ends first
    void finishLoading(const PlaybackEngineReadiness& readiness);
    std::string openOutput(); // the drivers that failed
    void closeOutput();
    void fallBackToSilence();
    void failQueuedCommands();
    void freeRetired();
    void reportSoundOutput(const SoundOutputStatus& status);

    // Audio thread (or the engine thread while no output is open).
    void renderAudio(int frames, float* left, float* right) override;
    void takeCommands();
    void endRun();
    void retire(std::shared_ptr<const void> object);

    PlaybackEngineOptions options_;

    mutable std::mutex readyMutex_;
    std::condition_variable readyChanged_;
    std::optional<PlaybackEngineReadiness> ready_;
    std::vector<std::function<void(const PlaybackEngineReadiness&)>> readyHandlers_;
    std::atomic<bool> loadFailed_{false};

    std::mutex statusMutex_;
    std::function<void(const SoundOutputStatus&)> statusHandler_;
    std::atomic<bool> soundOutputLost_{false};
    std::atomic<bool> retryOutput_{false};
    std::optional<std::string> pendingMediaName_; // under statusMutex_

    std::mutex producerMutex_; // between players; never taken by the audio thread
    std::uint64_t nextId_ = 1;
    std::uint64_t sentObjects_ = 0;              // under producerMutex_
    std::atomic<std::uint64_t> freedObjects_{0}; // by the engine thread
    SpscQueue<Command, commandCapacity> commands_;
    SpscQueue<std::shared_ptr<const void>, retiredCapacity> retired_;

    std::mutex wakeMutex_;
    std::condition_variable wakeChanged_;
    std::uint64_t wakeups_ = 0; // under wakeMutex_
    bool loadAsked_ = false;    // under wakeMutex_
    std::atomic<bool> shuttingDown_{false};
    std::atomic<OutputState> outputState_{OutputState::running};
    std::atomic<bool> outputOpen_{false};

    // Owned by the audio thread while an output is open, else by the engine thread.
    std::unique_ptr<Synthesizer> synth_;
    std::optional<Sequencer> sequencer_;
    Run active_;
    std::int64_t quietFrames_ = 0;

    std::unique_ptr<AudioOutput> output_; // engine thread
    std::string mediaName_;               // engine thread
    std::thread engineThread_;
};

} // namespace parvel
