#pragma once

#include "base/MIDIFilePlayer.h"
#include "engine/PlaybackEngine.h"

#include <memory>

namespace parvel {

// Makes players on one playback engine. The engine starts loading the synthesizer and SoundFont on its
// own thread as soon as the factory exists; making a player waits for it if it is not done yet. Every
// player shares that one synthesizer, so a new song never reloads the SoundFont.
class FluidSynthMIDIFilePlayerFactory final : public MIDIFilePlayerFactory {
public:
    explicit FluidSynthMIDIFilePlayerFactory(PlaybackEngineOptions options = {});

    // Fails for data that is not a Standard MIDI File of format 0 or 1, or when no SoundFont could be
    // loaded (the description names every path tried and PARVEL_SOUNDFONT).
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) override;

    // Waits for loading: the SoundFont and the audio output in use.
    Expected<PlaybackEngineInfo, MIDIFilePlayerError> engineInfo();

private:
    std::shared_ptr<PlaybackEngine> engine_;
};

} // namespace parvel
