#include "engine/FluidSynthMIDIFilePlayer.h"

#include "sequence/ChannelStateChase.h"

#include <algorithm>
#include <cmath>

namespace parvel {

FluidSynthMIDIFilePlayer::FluidSynthMIDIFilePlayer(std::shared_ptr<PlaybackEngine> engine,
                                                   std::shared_ptr<const SequencedSong> song)
    : engine_(std::move(engine)), song_(std::move(song)), status_(std::make_shared<PlaybackStatus>()) {}

FluidSynthMIDIFilePlayer::~FluidSynthMIDIFilePlayer() {
    refresh();
    if (playing_) {
        engine_->stop(status_);
    }
}

void FluidSynthMIDIFilePlayer::prepareToPlay() {}

void FluidSynthMIDIFilePlayer::play() {
    refresh();
    if (!playing_) {
        startRun();
    }
}

void FluidSynthMIDIFilePlayer::stop() {
    refresh();
    if (!playing_) {
        return;
    }
    position_ = currentPosition();
    playing_ = false;
    engine_->stop(status_);
}

double FluidSynthMIDIFilePlayer::currentPosition() const {
    refresh();
    if (!playing_ || status_->acknowledged.load(std::memory_order_acquire) < runId_) {
        return position_;
    }
    const Samples playhead{status_->playhead.load(std::memory_order_relaxed)};
    return std::min(secondsOf(playhead, song_->sampleRate()).value, duration());
}

void FluidSynthMIDIFilePlayer::setCurrentPosition(double seconds) {
    refresh();
    position_ = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, duration());
    if (playing_) {
        startRun();
    }
}

double FluidSynthMIDIFilePlayer::duration() const {
    return song_->duration().value;
}

bool FluidSynthMIDIFilePlayer::isPlaying() const {
    refresh();
    return playing_;
}

void FluidSynthMIDIFilePlayer::refresh() const {
    if (!playing_ || status_->finishedRun.load(std::memory_order_acquire) != runId_) {
        return;
    }
    // The run ended without this player asking: the song played out, or another player took over.
    const Samples playhead{status_->playhead.load(std::memory_order_relaxed)};
    playing_ = false;
    position_ = playhead >= song_->endSample()
                    ? duration()
                    : std::min(secondsOf(playhead, song_->sampleRate()).value, duration());
}

void FluidSynthMIDIFilePlayer::startRun() {
    auto plan = std::make_shared<const ChasePlan>(
        chasePlan(*song_, samplesOf(Seconds{position_}, song_->sampleRate())));
    runId_ = engine_->play(song_, status_, std::move(plan));
    playing_ = true;
}

} // namespace parvel
