#include "app/ParvelPreparedPlayerFactory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace parvel {

ParvelPreparedPlayerFactory::ParvelPreparedPlayerFactory(PlaybackEngineOptions options)
    : factory_(std::move(options)) {}

void ParvelPreparedPlayerFactory::prepare(ByteView smf) {
    auto song = factory_.sequenceForPlayback(smf);
    if (!song) {
        return; // making the player reports it
    }
    auto prepared =
        std::make_shared<const Prepared>(Prepared{Bytes(smf.begin(), smf.end()), std::move(song).value()});
    const std::lock_guard lock(mutex_);
    prepared_.push_front(std::move(prepared));
    if (prepared_.size() > capacity) {
        prepared_.pop_back();
    }
}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
ParvelPreparedPlayerFactory::makePlayer(ByteView smf) {
    std::shared_ptr<const SequencedSong> song;
    {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(prepared_.begin(), prepared_.end(), [smf](const auto& entry) {
            return entry->data.size() == smf.size() &&
                   (smf.empty() || std::memcmp(entry->data.data(), smf.data(), smf.size()) == 0);
        });
        if (found != prepared_.end()) {
            song = (*found)->song;
        }
    }
    if (song) {
        ++hits_;
        return factory_.makePlayer(std::move(song));
    }
    return factory_.makePlayer(smf);
}

} // namespace parvel
