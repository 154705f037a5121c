#pragma once

#include "base/MIDIFilePlayer.h"
#include "engine/PlaybackEngine.h"
#include "sequence/SequencedSong.h"

#include <memory>

namespace parvel {

// A MIDIFilePlayer on the shared playback engine. Main thread only, like the interface.
class FluidSynthMIDIFilePlayer final : public MIDIFilePlayer {
public:
    FluidSynthMIDIFilePlayer(std::shared_ptr<PlaybackEngine> engine,
                             std::shared_ptr<const SequencedSong> song);
    // Releases this player's notes if it is playing.
    ~FluidSynthMIDIFilePlayer() override;

    void prepareToPlay() override;
    void play() override;
    void stop() override;
    double currentPosition() const override;
    // Clamped to [0, duration]; while playing, the notes sounding stop and the song goes on from there
    // with the controllers, programs and bends it would have had.
    void setCurrentPosition(double seconds) override;
    double duration() const override;
    bool isPlaying() const override;

private:
    // Takes in what the audio thread has reported since the last call.
    void refresh() const;
    void startRun();

    std::shared_ptr<PlaybackEngine> engine_;
    std::shared_ptr<const SequencedSong> song_;
    std::shared_ptr<PlaybackStatus> status_;
    mutable bool playing_ = false;
    mutable double position_ = 0; // while not playing, and until the audio thread takes a new run
    std::uint64_t runId_ = 0;
};

} // namespace parvel
