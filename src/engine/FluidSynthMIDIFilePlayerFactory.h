#pragma once

#include "base/MIDIFilePlayer.h"
#include "engine/PlaybackEngine.h"
#include "sequence/SequencedSong.h"

#include <functional>
#include <memory>

namespace parvel {

// Makes players on one playback engine. The engine starts loading the synthesizer and SoundFont on its
// own thread as soon as the factory exists; nothing here waits for it: a player made before it is
// ready plays as soon as it is. Every player shares that one synthesizer, so a new song never reloads
// the SoundFont.
class FluidSynthMIDIFilePlayerFactory final : public MIDIFilePlayerFactory {
public:
    explicit FluidSynthMIDIFilePlayerFactory(PlaybackEngineOptions options = {});

    // Sequences `smf` for this factory's players, chase checkpoints included: the slow part of making a
    // player, for a background thread (any thread; the factory is only read). Fails for data that is not
    // a Standard MIDI File of format 0 or 1.
    Expected<std::shared_ptr<const SequencedSong>, MIDIFilePlayerError>
    sequenceForPlayback(ByteView smf) const;
    // A player for a song from sequenceForPlayback. Fails only when the SoundFont is known to have failed
    // (kind soundFontMissing or soundFontUnreadable; the description names the path tried and
    // PARVEL_SOUNDFONT).
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
    makePlayer(std::shared_ptr<const SequencedSong> song);
    // Both of the above on the calling thread.
    Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) override;

    // Waits for loading: the SoundFont and the audio output in use.
    PlaybackEngineReadiness engineInfo();
    PlaybackEngine& engine() { return *engine_; }

private:
    std::shared_ptr<PlaybackEngine> engine_;
};

} // namespace parvel
