#include "engine/FluidSynthMIDIFilePlayerFactory.h"

#include "engine/FluidSynthMIDIFilePlayer.h"

namespace parvel {

FluidSynthMIDIFilePlayerFactory::FluidSynthMIDIFilePlayerFactory(PlaybackEngineOptions options)
    : engine_(std::make_shared<PlaybackEngine>(std::move(options))) {}

Expected<std::shared_ptr<const SequencedSong>, MIDIFilePlayerError>
FluidSynthMIDIFilePlayerFactory::sequenceForPlayback(ByteView smf) const {
    auto song = SequencedSong::make(smf, engine_->sampleRate());
    if (!song) {
        return song.error();
    }
    return std::make_shared<const SequencedSong>(std::move(song).value());
}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
FluidSynthMIDIFilePlayerFactory::makePlayer(std::shared_ptr<const SequencedSong> song) {
    if (!song || song->sampleRate().hertz != engine_->sampleRate().hertz) {
        return MIDIFilePlayerError{"The song was not sequenced for this player."};
    }
    if (const auto readiness = engine_->readiness(); readiness && !readiness->hasValue()) {
        return readiness->error();
    }
    return std::unique_ptr<MIDIFilePlayer>(
        std::make_unique<FluidSynthMIDIFilePlayer>(engine_, std::move(song)));
}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
FluidSynthMIDIFilePlayerFactory::makePlayer(ByteView smf) {
    auto song = sequenceForPlayback(smf);
    if (!song) {
        return song.error();
    }
    return makePlayer(std::move(song).value());
}

PlaybackEngineReadiness FluidSynthMIDIFilePlayerFactory::engineInfo() {
    return engine_->waitUntilReady();
}

} // namespace parvel
