#include "engine/PlaybackEngine.h"

#include "engine/SynthLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace parvel {

namespace {

// Below this (about -80 dBFS) for this long, with no voice left, the output counts as silent.
constexpr float silenceLevel = 1.0e-4f;
constexpr double quietSecondsBeforeClosing = 0.25;
// How often the engine thread looks after a running output: frees retired objects, notices the output
// going idle or failing. The audio thread never wakes it.
constexpr std::chrono::milliseconds outputCarePeriod{40};

float peakOf(int frames, const float* left, const float* right) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

std::uint64_t objectsIn(const std::shared_ptr<const void>& a, const std::shared_ptr<const void>& b,
                        const std::shared_ptr<const void>& c) {
    return std::uint64_t{a != nullptr} + std::uint64_t{b != nullptr} + std::uint64_t{c != nullptr};
}

} // namespace

PlaybackEngine::PlaybackEngine(PlaybackEngineOptions options)
    : options_(std::move(options)), mediaName_(options_.client.mediaName),
      engineThread_([this] { runEngineThread(); }) {}

PlaybackEngine::~PlaybackEngine() {
    shuttingDown_.store(true, std::memory_order_release);
    wake();
    engineThread_.join();
}

PlaybackEngineReadiness PlaybackEngine::waitUntilReady() {
    std::unique_lock lock(readyMutex_);
    readyChanged_.wait(lock, [this] { return ready_.has_value(); });
    return *ready_;
}

std::optional<PlaybackEngineReadiness> PlaybackEngine::readiness() const {
    std::lock_guard lock(readyMutex_);
    return ready_;
}

void PlaybackEngine::whenReady(std::function<void(const PlaybackEngineReadiness&)> handler) {
    std::unique_lock lock(readyMutex_);
    if (!ready_) {
        readyHandlers_.push_back(std::move(handler));
        return;
    }
    const PlaybackEngineReadiness readiness = *ready_;
    lock.unlock();
    handler(readiness);
}

void PlaybackEngine::setSoundOutputStatusHandler(std::function<void(const SoundOutputStatus&)> handler) {
    std::lock_guard lock(statusMutex_);
    statusHandler_ = std::move(handler);
}

void PlaybackEngine::setMediaName(std::string name) {
    {
        std::lock_guard lock(statusMutex_);
        pendingMediaName_ = std::move(name);
    }
    wake();
}

Expected<std::uint64_t, MIDIFilePlayerError> PlaybackEngine::play(std::shared_ptr<const SequencedSong> song,
                                                                  std::shared_ptr<PlaybackStatus> status,
                                                                  std::shared_ptr<const ChasePlan> plan) {
    return enqueue({true, 0, std::move(song), std::move(status), std::move(plan)});
}

Expected<std::uint64_t, MIDIFilePlayerError> PlaybackEngine::stop(std::shared_ptr<PlaybackStatus> status) {
    return enqueue({false, 0, nullptr, std::move(status), nullptr});
}

Expected<std::uint64_t, MIDIFilePlayerError> PlaybackEngine::enqueue(Command command) {
    if (loadFailed_.load(std::memory_order_acquire)) {
        return readiness()->error();
    }
    std::uint64_t id;
    {
        std::lock_guard lock(producerMutex_);
        const std::uint64_t objects = objectsIn(command.song, command.status, command.plan);
        const std::uint64_t outstanding = sentObjects_ - freedObjects_.load(std::memory_order_acquire);
        id = nextId_;
        command.id = id;
        if (outstanding + objects > retiredCapacity || !commands_.push(command)) {
            return MIDIFilePlayerError{
                "The sound engine is not taking commands: its audio output has stopped.",
                MIDIFilePlayerError::Kind::audioUnavailable};
        }
        ++nextId_;
        sentObjects_ += objects;
    }
    if (command.isPlay && soundOutputLost_.load(std::memory_order_acquire)) {
        retryOutput_.store(true, std::memory_order_release);
    }
    wake();
    return id;
}

void PlaybackEngine::wake() {
    {
        std::lock_guard lock(wakeMutex_);
        ++wakeups_;
    }
    wakeChanged_.notify_one();
}

void PlaybackEngine::startLoading() {
    {
        std::lock_guard lock(wakeMutex_);
        loadAsked_ = true;
        ++wakeups_;
    }
    wakeChanged_.notify_one();
}

bool PlaybackEngine::waitUntilAskedToLoad() {
    std::unique_lock lock(wakeMutex_);
    wakeChanged_.wait(lock, [this] { return loadAsked_ || shuttingDown_.load(std::memory_order_acquire); });
    return !shuttingDown_.load(std::memory_order_acquire);
}

void PlaybackEngine::runEngineThread() {
    if (options_.loadWhenAsked && !waitUntilAskedToLoad()) {
        return; // nothing was loaded; queued commands go with the queue
    }
    auto loaded =
        Synthesizer::load({options_.soundFontPath, options_.sampleRate, options_.systemSoundFontPath});
    if (!loaded) {
        loadFailed_.store(true, std::memory_order_release);
        finishLoading(loaded.error());
    } else {
        synth_ = std::move(loaded.value());
        sequencer_.emplace(*synth_);
        // Opened once at start so that the output in use is known; it closes again when idle.
        std::string failures = openOutput();
        finishLoading(PlaybackEngineInfo{synth_->soundFontPath(), output_->name(), std::move(failures),
                                         options_.sampleRate});
    }

    std::uint64_t seen = 0;
    for (;;) {
        freeRetired();
        deliverQueuedSynthLog();
        if (shuttingDown_.load(std::memory_order_acquire)) {
            break;
        }
        if (!synth_) {
            failQueuedCommands();
        } else {
            std::optional<std::string> mediaName;
            {
                std::lock_guard lock(statusMutex_);
                mediaName.swap(pendingMediaName_);
            }
            if (mediaName) {
                mediaName_ = std::move(*mediaName);
                if (output_) {
                    output_->setMediaName(mediaName_);
                }
            }
            if (output_ && output_->hasFailed()) {
                fallBackToSilence();
                continue;
            }
            if (output_ && retryOutput_.exchange(false, std::memory_order_acq_rel) &&
                soundOutputLost_.load(std::memory_order_acquire)) {
                closeOutput();
                openOutput();
                continue;
            }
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
        std::unique_lock lock(wakeMutex_);
        const auto woken = [&] { return wakeups_ != seen; };
        if (output_) {
            wakeChanged_.wait_for(lock, outputCarePeriod, woken);
        } else {
            wakeChanged_.wait(lock, woken);
        }
        seen = wakeups_;
    }
    closeOutput();
    freeRetired();
    deliverQueuedSynthLog();
    flushSynthLog();
}

void PlaybackEngine::finishLoading(const PlaybackEngineReadiness& readiness) {
    std::vector<std::function<void(const PlaybackEngineReadiness&)>> handlers;
    {
        std::lock_guard lock(readyMutex_);
        ready_.emplace(readiness);
        handlers.swap(readyHandlers_);
    }
    readyChanged_.notify_all();
    for (const auto& handler : handlers) {
        handler(readiness);
    }
}

std::string PlaybackEngine::openOutput() {
    quietFrames_ = 0;
    outputState_.store(OutputState::running, std::memory_order_release);
    AudioClientIdentity identity = options_.client;
    identity.mediaName = mediaName_;
    OpenedAudioOutput opened = options_.openOutput ? OpenedAudioOutput{options_.openOutput(*this), {}}
                                                   : openAudioOutput(synth_->settings(), options_.audioDriver,
                                                                     options_.sampleRate, *this, identity);
    output_ = std::move(opened.output);
    outputOpen_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(readyMutex_);
        if (ready_ && ready_->hasValue()) {
            ready_.emplace(PlaybackEngineInfo{synth_->soundFontPath(), output_->name(), opened.failures,
                                              options_.sampleRate});
        }
    }
    if (soundOutputLost_.load(std::memory_order_acquire) && output_->name() != silentOutputName) {
        soundOutputLost_.store(false, std::memory_order_release);
        logSynthMessage(SynthLogLevel::info, ("Sound output back through " + output_->name()).c_str());
        reportSoundOutput({false, output_->name(), {}});
    }
    return std::move(opened.failures);
}

void PlaybackEngine::closeOutput() {
    output_.reset();
    outputOpen_.store(false, std::memory_order_release);
}

// The device or server went away: the song goes on from where it is, on the clock without a device.
void PlaybackEngine::fallBackToSilence() {
    const std::string reason = output_->failure();
    const std::string lostName = output_->name();
    closeOutput();
    quietFrames_ = 0;
    outputState_.store(OutputState::running, std::memory_order_release);
    output_ = openSilentAudioOutput(options_.sampleRate, *this);
    outputOpen_.store(true, std::memory_order_release);
    soundOutputLost_.store(true, std::memory_order_release);
    logSynthMessage(
        SynthLogLevel::warning,
        ("Sound output " + lostName + " lost (" + reason + "); playing on without sound").c_str());
    reportSoundOutput({true, lostName, reason});
}

void PlaybackEngine::reportSoundOutput(const SoundOutputStatus& status) {
    std::function<void(const SoundOutputStatus&)> handler;
    {
        std::lock_guard lock(statusMutex_);
        handler = statusHandler_;
    }
    if (handler) {
        handler(status);
    }
}

// Without a synthesizer nothing plays: every run ends where it was asked to start.
void PlaybackEngine::failQueuedCommands() {
    while (std::optional<Command> command = commands_.pop()) {
        if (command->plan) {
            command->status->playhead.store(command->plan->from.count, std::memory_order_relaxed);
        }
        command->status->acknowledged.store(command->id, std::memory_order_release);
        if (command->isPlay) {
            command->status->finishedRun.store(command->id, std::memory_order_release);
        }
        retire(std::move(command->song));
        retire(std::move(command->plan));
        retire(std::move(command->status));
    }
}

void PlaybackEngine::freeRetired() {
    std::uint64_t freed = 0;
    while (retired_.pop()) {
        ++freed;
    }
    freedObjects_.fetch_add(freed, std::memory_order_release);
}

void PlaybackEngine::renderAudio(int frames, float* left, float* right) {
    markSynthLogRealTimeThread();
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
    const Sequencer::Outcome outcome = sequencer_->render(frames, left, right).outcome;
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
        outputState_.compare_exchange_strong(expected, OutputState::idleReported, std::memory_order_acq_rel);
    }
}

void PlaybackEngine::takeCommands() {
    while (std::optional<Command> command = commands_.pop()) {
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
}

void PlaybackEngine::retire(std::shared_ptr<const void> object) {
    // Every command reserved room for its objects before it was queued, so this push cannot fail and the
    // object is never freed here.
    if (object) {
        [[maybe_unused]] const bool retired = retired_.push(object);
    }
}

} // namespace parvel
