#pragma once

#include "playback/MIDIPlayerController.h"
#include "playback/ParvelPlaybackState.h"
#include "playback/ParvelTransportDisplay.h"
#include "playback/PlaybackMode.h"

#include <memory>

namespace parvel {

// Turns transport commands into calls on the player controller and the playback state, and the player's
// reports into display updates. Before playback starts it makes sure the player holds the variant the
// Loudness switch asks for, reloading it at the current position when it does not. The player, the state
// and the display are not owned and must outlive it; the callbacks it installs in the player do nothing
// once it is gone. Main thread only.
class ParvelTransportCoordinator {
public:
    ParvelTransportCoordinator(MIDIPlayerController& player, ParvelPlaybackState& playbackState,
                               ParvelTransportDisplay& display);
    ParvelTransportCoordinator(const ParvelTransportCoordinator&) = delete;
    ParvelTransportCoordinator& operator=(const ParvelTransportCoordinator&) = delete;

    // Installs the player's progress, mode and loaded callbacks.
    void wirePlayer();

    void playPause();
    void stop();
    void rtz();
    // Flips the switch; takes effect at the next play.
    void toggleLoudness();
    // The loudness button's title from the switch; also after a load, a failed load and a clear.
    void updateLoudnessButton();

private:
    void updateProgress(double position, double duration);
    void updatePlaybackMode(PlaybackMode mode);
    void prepareSelectedPlaybackData();

    MIDIPlayerController& player_;
    ParvelPlaybackState& playbackState_;
    ParvelTransportDisplay& display_;
    // The player's callbacks hold this weakly.
    std::shared_ptr<ParvelTransportCoordinator*> self_ = std::make_shared<ParvelTransportCoordinator*>(this);
};

} // namespace parvel
