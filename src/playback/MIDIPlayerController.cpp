#include "playback/MIDIPlayerController.h"

#include "base/DecimalText.h"
#include "diagnostics/ParvelBetaLog.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace parvel {

namespace {

// min(seconds, duration), then at least 0; a NaN request lands on 0 rather than inside the player.
double clampedPosition(double seconds, double duration) {
    if (std::isnan(seconds)) {
        return 0;
    }
    return std::max(std::min(seconds, duration), 0.0);
}

void logProcedure(std::string_view label, std::string_view detail) {
    ParvelBetaLog::shared().procedure(label, detail);
}

} // namespace

MIDIPlayerController::MIDIPlayerController(std::shared_ptr<MIDIFilePlayerFactory> factory)
    : factory_(std::move(factory)) {
    assert(factory_ != nullptr);
    timer_.setInterval(progressClockInterval);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &MIDIPlayerController::tick);
}

MIDIPlayerController::~MIDIPlayerController() {
    timer_.stop();
    if (player_) {
        player_->stop();
    }
}

double MIDIPlayerController::duration() const {
    return player_ ? player_->duration() : 0;
}

double MIDIPlayerController::position() const {
    return player_ ? player_->currentPosition() : 0;
}

MIDIPlayerController::LoadResult
MIDIPlayerController::load(ByteView data, const std::shared_ptr<const PreparedMIDIFile>& prepared) {
    ParvelBetaLog::shared().function("MIDIPlayerController.load(data:)", "Loading MIDI playback data");
    return load(data, prepared, 0, PlaybackMode::idle);
}

MIDIPlayerController::LoadResult
MIDIPlayerController::reloadForPlayback(ByteView data, double position,
                                        const std::shared_ptr<const PreparedMIDIFile>& prepared) {
    ParvelBetaLog::shared().function("MIDIPlayerController.reloadForPlayback(data:position:)",
                                     "Reloading MIDI playback data at current position");
    return load(data, prepared, position, PlaybackMode::idle);
}

MIDIPlayerController::LoadResult
MIDIPlayerController::load(ByteView data, const std::shared_ptr<const PreparedMIDIFile>& prepared,
                           double position, PlaybackMode modeAfterLoad) {
    constexpr std::string_view label = "MIDIPlayerController.load(data:position:modeAfterLoad:)";
    logProcedure(label, "Resetting the player before load");
    stopTimer();
    if (player_) {
        player_->stop();
    }

    auto made = prepared ? factory_->makePreparedPlayer(data, prepared) : factory_->makePlayer(data);
    if (!made) {
        return made.error();
    }
    player_ = std::move(made).value();
    player_->prepareToPlay();
    player_->setCurrentPosition(clampedPosition(position, player_->duration()));

    setMode(modeAfterLoad);
    reportLoaded(duration());
    reportProgress(this->position(), duration());
    logProcedure(label, "Player loaded; duration " + decimalText(duration()));
    return std::monostate{};
}

void MIDIPlayerController::togglePlayPause() {
    ParvelBetaLog::shared().function("MIDIPlayerController.togglePlayPause",
                                     std::string("Toggling playback from ").append(playbackModeName(mode_)));
    if (mode_ == PlaybackMode::playing) {
        pause();
    } else {
        play();
    }
}

void MIDIPlayerController::play() {
    constexpr std::string_view label = "MIDIPlayerController.play";
    if (!player_) {
        logProcedure(label, "Play ignored because no MIDI file is loaded");
        return;
    }
    logProcedure(label, "Starting playback");
    if (hasReachedEnd()) {
        player_->setCurrentPosition(0);
    }
    setMode(PlaybackMode::playing);
    if (!player_) {
        return; // unloaded by a listener of the mode: no clock without a song
    }
    player_->play();
    startTimer();
}

void MIDIPlayerController::pause() {
    constexpr std::string_view label = "MIDIPlayerController.pause";
    if (!player_ || mode_ != PlaybackMode::playing) {
        logProcedure(label, "Pause ignored because playback is not active");
        return;
    }
    logProcedure(label, "Pausing playback");
    player_->stop();
    setMode(PlaybackMode::paused);
    stopTimer();
    reportProgress(position(), duration());
}

void MIDIPlayerController::stop() {
    constexpr std::string_view label = "MIDIPlayerController.stop";
    if (!player_) {
        logProcedure(label, "Stop ignored because no MIDI file is loaded");
        return;
    }
    logProcedure(label, "Stopping playback and returning to zero");
    player_->stop();
    player_->setCurrentPosition(0);
    setMode(PlaybackMode::idle);
    stopTimer();
    reportProgress(0, duration());
}

void MIDIPlayerController::rtz() {
    constexpr std::string_view label = "MIDIPlayerController.rtz";
    if (!player_) {
        logProcedure(label, "RTZ ignored because no MIDI file is loaded");
        return;
    }
    logProcedure(label, "Returning playhead to zero");
    player_->setCurrentPosition(0);
    reportProgress(0, duration());
}

void MIDIPlayerController::seek(double seconds) {
    constexpr std::string_view label = "MIDIPlayerController.seek(to:)";
    if (!player_) {
        logProcedure(label, "Seek ignored because no MIDI file is loaded");
        return;
    }
    logProcedure(label, "Seeking to " + decimalText(seconds) + " seconds");
    player_->setCurrentPosition(clampedPosition(seconds, player_->duration()));
    reportProgress(position(), duration());
}

void MIDIPlayerController::unload() {
    logProcedure("MIDIPlayerController.unload", "Clearing MIDI playback data");
    stopTimer();
    if (player_) {
        player_->stop();
        player_.reset();
    }
    setMode(PlaybackMode::idle);
    reportLoaded(0);
    reportProgress(0, 0);
}

void MIDIPlayerController::setMode(PlaybackMode mode) {
    mode_ = mode;
    emit stateChange(mode);
}

void MIDIPlayerController::reportProgress(double position, double duration) {
    emit progress(position, duration);
}

void MIDIPlayerController::reportLoaded(double duration) {
    emit loaded(duration);
}

bool MIDIPlayerController::hasReachedEnd() const {
    return position() >= std::max(duration() - endTolerance, 0.0);
}

void MIDIPlayerController::startTimer() {
    logProcedure("MIDIPlayerController.startTimer", "Starting playback timer");
    stopTimer();
    timer_.start();
}

void MIDIPlayerController::stopTimer() {
    if (!timer_.isActive()) {
        return;
    }
    logProcedure("MIDIPlayerController.stopTimer", "Stopping playback timer");
    timer_.stop();
}

void MIDIPlayerController::tick() {
    if (!player_) {
        return;
    }
    reportProgress(position(), duration());
    finishPlaybackIfNeeded();
}

void MIDIPlayerController::finishPlaybackIfNeeded() {
    if (!player_ || mode_ != PlaybackMode::playing || player_->isPlaying() || !hasReachedEnd()) {
        return;
    }
    logProcedure("MIDIPlayerController.finishPlaybackIfNeeded", "Playback reached end of file");
    player_->setCurrentPosition(0);
    setMode(PlaybackMode::idle);
    stopTimer();
    reportProgress(0, duration());
}

} // namespace parvel
