#include "engine/PlaybackEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace parvel {

namespace {

// Below this (about -80 dBFS) for this long, with no voice left, the output counts as silent.
constexpr float silenceLevel = 1.0e-4f;
constexpr double quietSecondsBeforeClosing = 0.25;

float peakOf(int frames, const float* left, const float* right) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

} // namespace

PlaybackEngine::PlaybackEngine(PlaybackEngineOptions options)
    : options_(std::move(options)), engineThread_([this] { runEngineThread(); }) {}

PlaybackEngine::~PlaybackEngine() {
    shuttingDown_.store(true, std::memory_order_release);
    wake();
    engineThread_.join();
}

Expected<PlaybackEngineInfo, MIDIFilePlayerError> PlaybackEngine::waitUntilReady() {
    std::unique_lock lock(readyMutex_);
    readyChanged_.wait(lock, [this] { return ready_.has_value(); });
    return *ready_;
}

std::uint64_t PlaybackEngine::play(std::shared_ptr<const SequencedSong> song,
                                   std::shared_ptr<PlaybackStatus> status,
                                   std::shared_ptr<const ChasePlan> plan) {
    return enqueue({true, 0, std::move(song), std::move(status), std::move(plan)});
}

std::uint64_t PlaybackEngine::stop(std::shared_ptr<PlaybackStatus> status) {
    return enqueue({false, 0, nullptr, std::move(status), nullptr});
}

std::uint64_t PlaybackEngine::enqueue(Command command) {
    std::uint64_t id;
    {
        std::lock_guard lock(producerMutex_);
        id = nextId_++;
        command.id = id;
        while (!commands_.push(command)) {
            // Only when the audio thread has stalled for a long time.
            wake();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    wake();
    return id;
}

void PlaybackEngine::wake() {
    wakeups_.fetch_add(1, std::memory_order_release);
    wakeups_.notify_one();
}

void PlaybackEngine::runEngineThread() {
    auto loaded =
        Synthesizer::load({options_.soundFontPath, options_.sampleRate, options_.systemSoundFontPath});
    if (!loaded) {
        {
            std::lock_guard lock(readyMutex_);
            ready_.emplace(loaded.error());
        }
        readyChanged_.notify_all();
    } else {
        synth_ = std::move(loaded.value());
        sequencer_.emplace(*synth_);
        // Opened once at start so that the output in use is known; it closes again when idle.
        openOutput();
        readyChanged_.notify_all();
    }

    for (;;) {
        const std::uint32_t seen = wakeups_.load(std::memory_order_acquire);
        while (retired_.pop()) {
        }
        if (shuttingDown_.load(std::memory_order_acquire)) {
            break;
        }
        if (synth_) {
            if (!output_ && !commands_.empty()) {
                openOutput();
                continue;
            }
            if (output_ && commands_.empty()) {
                OutputState expected = OutputState::idleReported;
                if (outputState_.compare_exchange_strong(expected, OutputState::closing,
                                                         std::memory_order_acq_rel)) {
                    closeOutput();
                    continue;
                }
            }
        }
        wakeups_.wait(seen, std::memory_order_acquire);
    }
    closeOutput();
    while (retired_.pop()) {
    }
}

void PlaybackEngine::openOutput() {
    quietFrames_ = 0;
    outputState_.store(OutputState::running, std::memory_order_release);
    OpenedAudioOutput opened =
        openAudioOutput(synth_->settings(), options_.audioDriver, options_.sampleRate, *this);
    output_ = std::move(opened.output);
    outputOpen_.store(true, std::memory_order_release);
    std::lock_guard lock(readyMutex_);
    PlaybackEngineInfo info{synth_->soundFontPath(), output_->name(), opened.failures, options_.sampleRate};
    ready_.emplace(std::move(info));
}

void PlaybackEngine::closeOutput() {
    output_.reset();
    outputOpen_.store(false, std::memory_order_release);
}

void PlaybackEngine::renderAudio(int frames, float* left, float* right) {
    OutputState state = outputState_.load(std::memory_order_acquire);
    if (state == OutputState::closing) {
        return;
    }
    if (state == OutputState::idleReported) {
        if (commands_.empty() ||
            !outputState_.compare_exchange_strong(state, OutputState::running, std::memory_order_acq_rel)) {
            return;
        }
    }
    takeCommands();
    const Sequencer::Outcome outcome = sequencer_->render(frames, left, right);
    if (active_.status) {
        active_.status->playhead.store(sequencer_->playhead().count, std::memory_order_relaxed);
    }
    if (outcome == Sequencer::Outcome::reachedEnd) {
        endRun();
    }

    // Released voices can stay allocated long after they fall silent (reverb, looped samples at
    // vanishing gain), so silence is judged by what is heard, not by the voice count.
    if (sequencer_->isPlaying() || peakOf(frames, left, right) >= silenceLevel) {
        quietFrames_ = 0;
        return;
    }
    quietFrames_ += frames;
    if (quietFrames_ >= static_cast<std::int64_t>(quietSecondsBeforeClosing * options_.sampleRate.hertz) &&
        commands_.empty()) {
        OutputState expected = OutputState::running;
        if (outputState_.compare_exchange_strong(expected, OutputState::idleReported,
                                                 std::memory_order_acq_rel)) {
            wake();
        }
    }
}

void PlaybackEngine::takeCommands() {
    bool retiredSomething = false;
    while (std::optional<Command> command = commands_.pop()) {
        retiredSomething = true;
        if (command->isPlay) {
            endRun();
            sequencer_->start(*command->song, *command->plan);
            command->status->playhead.store(command->plan->from.count, std::memory_order_relaxed);
            command->status->acknowledged.store(command->id, std::memory_order_release);
            active_ = {std::move(command->song), std::move(command->status), command->id};
            retire(std::move(command->plan));
        } else {
            if (active_.status && active_.status == command->status) {
                sequencer_->stop();
                endRun();
            }
            command->status->acknowledged.store(command->id, std::memory_order_release);
            retire(std::move(command->status));
        }
    }
    if (retiredSomething) {
        wake();
    }
}

void PlaybackEngine::endRun() {
    if (!active_.status) {
        return;
    }
    active_.status->playhead.store(sequencer_->playhead().count, std::memory_order_relaxed);
    active_.status->finishedRun.store(active_.id, std::memory_order_release);
    retire(std::move(active_.song));
    retire(std::move(active_.status));
    active_ = Run{};
    wake();
}

void PlaybackEngine::retire(std::shared_ptr<const void> object) {
    if (object && !retired_.push(object)) {
        object.reset(); // the engine thread is far behind; free it here rather than wait
    }
}

} // namespace parvel
