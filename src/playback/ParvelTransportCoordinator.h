#pragma once

#include "playback/MIDIPlayerController.h"
#include "playback/ParvelLoudVariant.h"
#include "playback/ParvelPlaybackState.h"
#include "playback/ParvelTransportDisplay.h"
#include "playback/PlaybackMode.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace parvel {

// Turns transport commands into calls on the player controller and the playback state, and the player's
// reports into display updates. Before playback starts it makes sure the player holds the variant the
// Loudness switch asks for, reloading it at the current position when it does not. With a loud-variant
// maker, turning the switch on makes the loud variant on a worker, and a play that comes before it is
// ready waits for it without blocking: the activity lights run and the status reads "Preparing" until it
// arrives, and a second Play/Pause, a Stop or a flip of the switch ends the wait. When it arrives, the
// lines are those of making it on the spot, in the same order.
//
// Sends: nothing; it listens to the player's stateChange, loaded and progress, connected with itself as
// the receiver, so they reach nothing once it is gone (the loaded line, which names no coordinator, is
// written all the same).
// Owns: the maker. The player, the state and the display are not owned and must outlive it.
// Thread: main thread only; a variant made on a worker is handed to it on the main thread.
class ParvelTransportCoordinator : public QObject {
    Q_OBJECT

public:
    ParvelTransportCoordinator(MIDIPlayerController& player, ParvelPlaybackState& playbackState,
                               ParvelTransportDisplay& display);

    // Starts making ParvelLoudVariant::make(*original) off the UI thread and later calls `ready` on the UI
    // thread with the variant, or with nothing when it could not be made; `ready` does nothing once the
    // coordinator is gone. `original` is the playback state's own bytes, shared.
    using LoudVariantReady = std::function<void(std::optional<ParvelLoudVariant>)>;
    using LoudVariantMaker = std::function<void(SharedBytes original, LoudVariantReady ready)>;
    // Below `synchronousLimit` bytes of song, a play that comes before the variant is ready makes it on
    // the spot: a fraction of a millisecond.
    static constexpr std::size_t defaultSynchronousLimit = std::size_t{1} << 20;
    void setLoudVariantMaker(LoudVariantMaker maker, std::size_t synchronousLimit = defaultSynchronousLimit);
    // A play waits for the loud variant.
    [[nodiscard]] bool isPlayWaiting() const;
    // The status field's text for the loaded song when nothing else is to be said: "Preparing" while a
    // play waits, "Loudness On" with the switch on, else `loadedStatus`.
    [[nodiscard]] std::string_view playbackStatusText(std::string_view loadedStatus) const;

    // Connects to the player's progress, mode and loaded signals; once.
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
    void startLoudVariant();
    void waitForLoudVariant();
    void endWaitingPlay();
    [[nodiscard]] bool loudVariantPending() const;
    void loudVariantArrived(ParvelPlaybackState::Generation generation,
                            std::optional<ParvelLoudVariant> variant);

    MIDIPlayerController& player_;
    ParvelPlaybackState& playbackState_;
    ParvelTransportDisplay& display_;
    LoudVariantMaker loudVariantMaker_;
    std::size_t synchronousLimit_ = defaultSynchronousLimit;
    // The generations a loud variant is being made for, and a play waits under.
    std::optional<ParvelPlaybackState::Generation> loudJob_;
    std::optional<ParvelPlaybackState::Generation> waitingPlay_;
};

} // namespace parvel
