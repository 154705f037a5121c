#pragma once

#include "engine/FluidSynthMIDIFilePlayerFactory.h"

#include <cstddef>
#include <memory>

namespace parvel {

// The application's player factory: songs are sequenced on the load's worker thread (prepare), and the
// load's result carries the sequenced song to the UI thread, where making the player only takes it.
// Data without a prepared song is sequenced on the spot.
class ParvelPreparedPlayerFactory final : public MIDIFilePlayerFactory {
public:
    explicit ParvelPreparedPlayerFactory(PlaybackEngineOptions options = {});

    // Any thread (the factory is only read). The song sequenced for this factory's players, or null
    // when the data cannot be sequenced (making the player reports it).
    [[nodiscard]] std::shared_ptr<const PreparedMIDIFile> prepare(ByteView smf) const;
    // UI thread.
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) override;
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
    makePreparedPlayer(ByteView smf, const std::shared_ptr<const PreparedMIDIFile>& prepared) override;

    PlaybackEngine& engine() { return factory_.engine(); }
    // How many players were made from a prepared song.
    [[nodiscard]] std::size_t preparedHits() const { return hits_; }

private:
    FluidSynthMIDIFilePlayerFactory factory_;
    std::size_t hits_ = 0;
};

} // namespace parvel
