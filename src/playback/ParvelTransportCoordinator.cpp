#include "playback/ParvelTransportCoordinator.h"

#include "diagnostics/ParvelBetaLog.h"
#include "loader/ParvelLoadError.h"
#include "playback/PlaybackTimeText.h"

#include <QPointer>

#include <string>
#include <utility>

namespace parvel {

namespace {

constexpr std::string_view originalLoadedStatus = "Loaded";
constexpr std::string_view loudnessOnStatus = "Loudness On";
constexpr std::string_view preparingStatus = "Preparing";
constexpr std::string_view playPauseLabel = "ParvelTransportCoordinator.playPause";

std::string_view playPauseTitle(PlaybackMode mode) {
    switch (mode) {
    case PlaybackMode::idle:
        return "Play";
    case PlaybackMode::playing:
        return "Pause";
    case PlaybackMode::paused:
        return "Resume";
    }
    return "Play";
}

} // namespace

ParvelTransportCoordinator::ParvelTransportCoordinator(MIDIPlayerController& player,
                                                       ParvelPlaybackState& playbackState,
                                                       ParvelTransportDisplay& display)
    : player_(player), playbackState_(playbackState), display_(display) {}

void ParvelTransportCoordinator::wirePlayer() {
    ParvelBetaLog::shared().procedure("ParvelTransportCoordinator.wirePlayer",
                                      "Connecting MIDI player callbacks to the interface");
    connect(&player_, &MIDIPlayerController::progress, this, &ParvelTransportCoordinator::updateProgress);
    connect(&player_, &MIDIPlayerController::stateChange, this,
            &ParvelTransportCoordinator::updatePlaybackMode);
    // The line goes with the player, the display with this coordinator.
    connect(&player_, &MIDIPlayerController::loaded, &player_, [](double duration) {
        ParvelBetaLog::shared().procedure("ParvelTransportCoordinator.player.onLoaded",
                                          "Loaded MIDI duration " + playbackTimeText(duration));
    });
    connect(&player_, &MIDIPlayerController::loaded, this,
            [this](double duration) { display_.setTimelineDuration(duration); });
}

void ParvelTransportCoordinator::playPause() {
    ParvelBetaLog::shared().userAction("Clicked Play/Pause button or menu item", playPauseLabel);
    if (isPlayWaiting()) {
        endWaitingPlay();
        return;
    }
    if (player_.mode() != PlaybackMode::playing) {
        if (loudVariantPending() && playbackState_.originalMIDIData()->size() >= synchronousLimit_) {
            waitForLoudVariant();
            return;
        }
        prepareSelectedPlaybackData();
    }
    player_.togglePlayPause();
}

// The rest of this play runs when the variant arrives.
void ParvelTransportCoordinator::waitForLoudVariant() {
    waitingPlay_ = playbackState_.generation();
    ParvelBetaLog::shared().procedure(playPauseLabel,
                                      "Waiting for loudness-processed MIDI data before playback");
    display_.setActivityAnimating(true);
    display_.setStatusText(preparingStatus);
}

// The variant is still made, for the next play; nothing plays when it arrives.
void ParvelTransportCoordinator::endWaitingPlay() {
    waitingPlay_.reset();
    ParvelBetaLog::shared().procedure(playPauseLabel, "Cancelled waiting for loudness-processed MIDI data");
    display_.setActivityAnimating(false);
    display_.setStatusText(playbackStatusText(originalLoadedStatus));
}

void ParvelTransportCoordinator::setLoudVariantMaker(LoudVariantMaker maker, std::size_t synchronousLimit) {
    loudVariantMaker_ = std::move(maker);
    synchronousLimit_ = synchronousLimit;
}

bool ParvelTransportCoordinator::isPlayWaiting() const {
    return waitingPlay_ == playbackState_.generation() && loudVariantPending();
}

std::string_view ParvelTransportCoordinator::playbackStatusText(std::string_view loadedStatus) const {
    if (isPlayWaiting()) {
        return preparingStatus;
    }
    return playbackState_.loudnessEnabled() ? loudnessOnStatus : loadedStatus;
}

bool ParvelTransportCoordinator::loudVariantPending() const {
    return loudJob_ == playbackState_.generation() && playbackState_.needsLoudVariant();
}

void ParvelTransportCoordinator::startLoudVariant() {
    const ParvelPlaybackState::Generation generation = playbackState_.generation();
    loudJob_ = generation;
    loudVariantMaker_(playbackState_.originalMIDIData(),
                      [self = QPointer<ParvelTransportCoordinator>(this),
                       generation](std::optional<ParvelLoudVariant> variant) {
                          if (self) {
                              self->loudVariantArrived(generation, std::move(variant));
                          }
                      });
}

void ParvelTransportCoordinator::loudVariantArrived(ParvelPlaybackState::Generation generation,
                                                    std::optional<ParvelLoudVariant> variant) {
    // A new song, a clear or a flip of the switch since the start makes the result stale.
    if (generation != playbackState_.generation()) {
        return;
    }
    if (loudJob_ == generation) {
        loudJob_.reset();
    }
    if (variant) {
        (void)playbackState_.acceptPreparedLoudVariant(generation, std::move(*variant));
    }
    // Without a variant, the waiting play makes it on the spot.
    if (std::exchange(waitingPlay_, std::nullopt) != generation) {
        return;
    }
    if (player_.mode() == PlaybackMode::playing) {
        display_.setStatusText(playbackStatusText(originalLoadedStatus));
        return;
    }
    prepareSelectedPlaybackData();
    player_.togglePlayPause();
}

void ParvelTransportCoordinator::stop() {
    ParvelBetaLog::shared().userAction("Clicked Stop button or menu item", "ParvelTransportCoordinator.stop");
    if (isPlayWaiting()) {
        endWaitingPlay();
    }
    waitingPlay_.reset();
    player_.stop();
}

void ParvelTransportCoordinator::rtz() {
    ParvelBetaLog::shared().userAction("Clicked RTZ button or menu item", "ParvelTransportCoordinator.rtz");
    player_.rtz();
}

void ParvelTransportCoordinator::toggleLoudness() {
    if (isPlayWaiting()) {
        endWaitingPlay();
    }
    const bool enabled = !playbackState_.loudnessEnabled();
    playbackState_.setLoudnessEnabled(enabled);
    updateLoudnessButton();
    display_.setStatusText(enabled ? loudnessOnStatus : originalLoadedStatus);
    ParvelBetaLog::shared().userAction(enabled ? "Enabled Loudness" : "Disabled Loudness",
                                       "ParvelTransportCoordinator.toggleLoudness");
    if (loudVariantMaker_ && playbackState_.needsLoudVariant()) {
        startLoudVariant();
    }
}

void ParvelTransportCoordinator::updateLoudnessButton() {
    display_.setLoudnessTitle(playbackState_.loudnessEnabled() ? "Loudness On" : "Loudness");
}

// Runs every 0.05 seconds while playing, so it writes no log line.
void ParvelTransportCoordinator::updateProgress(double position, double duration) {
    const std::string time = playbackTimeText(position);
    display_.setCounterText(time);
    display_.setProgressText("PROGRESS " + time);
    display_.setTimeline(position, duration);
    display_.setTrackBarsProgress(duration > 0 ? position / duration : 0);
}

void ParvelTransportCoordinator::updatePlaybackMode(PlaybackMode mode) {
    ParvelBetaLog::shared().procedure(
        "ParvelTransportCoordinator.updatePlaybackMode",
        std::string("Playback state changed to ").append(playbackModeName(mode)));
    display_.setPlayPauseTitle(playPauseTitle(mode));
    display_.setActivityAnimating(mode == PlaybackMode::playing);
    // The switch can be changed from its button only while nothing plays.
    display_.setLoudnessEnabled(mode != PlaybackMode::playing);
}

void ParvelTransportCoordinator::prepareSelectedPlaybackData() {
    constexpr std::string_view label = "ParvelTransportCoordinator.prepareSelectedPlaybackData";
    ParvelBetaLog::shared().function(label, "Preparing selected playback data");
    const auto snapshot = playbackState_.selectedSnapshot(label);
    if (!snapshot) {
        return;
    }
    if (playbackState_.playbackDataAlreadyLoaded(*snapshot)) {
        ParvelBetaLog::shared().procedure(label, "Playback data already matches Loudness setting");
        return;
    }
    const double position = player_.position();
    if (const auto reloaded = player_.reloadForPlayback(*snapshot->data, position, snapshot->prepared);
        !reloaded) {
        // The player keeps its previous, stopped data, and the toggle that follows plays it.
        ParvelBetaLog::shared().error(reloaded.error().description, label);
        const auto error = ParvelLoadError::playbackPreparationFailed(reloaded.error().description);
        ParvelBetaLog::shared().procedure(label, error.diagnosticDescription());
        display_.setStatusText(error.statusText());
        display_.soundAlert();
        return;
    }
    playbackState_.markPlaybackLoaded(*snapshot);
    playbackState_.prepareMIDI2ClipCompanion(*snapshot, label);
    display_.setStatusText(snapshot->isLoud ? loudnessOnStatus : originalLoadedStatus);
    ParvelBetaLog::shared().procedure(label, "Reloaded playback data at " + playbackTimeText(position));
}

} // namespace parvel
