#include "app/ParvelPreparedPlayerFactory.h"

#include <utility>

namespace parvel {

namespace {

struct PreparedSong final : PreparedMIDIFile {
    explicit PreparedSong(std::shared_ptr<const SequencedSong> sequenced) : song(std::move(sequenced)) {}
    std::shared_ptr<const SequencedSong> song;
};

} // namespace

ParvelPreparedPlayerFactory::ParvelPreparedPlayerFactory(PlaybackEngineOptions options)
    : factory_(std::move(options)) {}

std::shared_ptr<const PreparedMIDIFile> ParvelPreparedPlayerFactory::prepare(ByteView smf) const {
    auto song = factory_.sequenceForPlayback(smf);
    if (!song) {
        return nullptr;
    }
    return std::make_shared<const PreparedSong>(std::move(song).value());
}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
ParvelPreparedPlayerFactory::makePlayer(ByteView smf) {
    return factory_.makePlayer(smf);
}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
ParvelPreparedPlayerFactory::makePreparedPlayer(ByteView smf,
                                                const std::shared_ptr<const PreparedMIDIFile>& prepared) {
    if (const auto* song = dynamic_cast<const PreparedSong*>(prepared.get())) {
        ++hits_;
        return factory_.makePlayer(song->song);
    }
    return factory_.makePlayer(smf);
}

} // namespace parvel
