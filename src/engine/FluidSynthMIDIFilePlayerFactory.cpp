#include "engine/FluidSynthMIDIFilePlayerFactory.h"

#include "engine/FluidSynthMIDIFilePlayer.h"

namespace parvel {

FluidSynthMIDIFilePlayerFactory::FluidSynthMIDIFilePlayerFactory(PlaybackEngineOptions options)
    : engine_(std::make_shared<PlaybackEngine>(std::move(options))) {}

Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
FluidSynthMIDIFilePlayerFactory::makePlayer(ByteView smf) {
    auto song = SequencedSong::make(smf, engine_->sampleRate());
    if (!song) {
        return song.error();
    }
    auto ready = engine_->waitUntilReady();
    if (!ready) {
        return ready.error();
    }
    return std::unique_ptr<MIDIFilePlayer>(std::make_unique<FluidSynthMIDIFilePlayer>(
        engine_, std::make_shared<const SequencedSong>(std::move(song).value())));
}

Expected<PlaybackEngineInfo, MIDIFilePlayerError> FluidSynthMIDIFilePlayerFactory::engineInfo() {
    return engine_->waitUntilReady();
}

} // namespace parvel
