#pragma once

#include "engine/FluidSynthMIDIFilePlayerFactory.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace parvel {

// The application's player factory: songs are sequenced on the load's worker thread (prepare), so that
// making the player on the UI thread only finds the song again. Data that was not prepared is
// sequenced on the spot.
class ParvelPreparedPlayerFactory final : public MIDIFilePlayerFactory {
public:
    explicit ParvelPreparedPlayerFactory(PlaybackEngineOptions options = {});

    // Any thread. Keeps the last few songs.
    void prepare(ByteView smf);
    // UI thread.
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) override;

    PlaybackEngine& engine() { return factory_.engine(); }
    [[nodiscard]] std::size_t preparedHits() const { return hits_; }

private:
    struct Prepared {
        Bytes data;
        std::shared_ptr<const SequencedSong> song;
    };
    static constexpr std::size_t capacity = 2; // a load and the one it overtook

    FluidSynthMIDIFilePlayerFactory factory_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<const Prepared>> prepared_; // newest first
    std::size_t hits_ = 0;
};

} // namespace parvel
