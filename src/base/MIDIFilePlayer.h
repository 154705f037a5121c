#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"

#include <memory>

namespace parvel {

// What the player controller needs of a MIDI file player. Main thread only.
class MIDIFilePlayer {
public:
    virtual ~MIDIFilePlayer() = default;

    virtual void prepareToPlay() = 0;
    // Starts at currentPosition().
    virtual void play() = 0;
    // Stops sound; currentPosition() is kept.
    virtual void stop() = 0;
    virtual double currentPosition() const = 0;
    // Moves the playhead, also while playing.
    virtual void setCurrentPosition(double seconds) = 0;
    virtual double duration() const = 0;
    // False once the song has played out.
    virtual bool isPlaying() const = 0;
};

// The slow part of making a player for one song, done ahead of time by a factory on any thread. Only the
// factory that made it looks inside; it is immutable and may be shared between threads.
class PreparedMIDIFile {
public:
    virtual ~PreparedMIDIFile() = default;
};

class MIDIFilePlayerFactory {
public:
    virtual ~MIDIFilePlayerFactory() = default;
    // A player for Standard MIDI File bytes, using the default General MIDI instruments.
    virtual Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError> makePlayer(ByteView smf) = 0;
    // The same for bytes of which `prepared` was made (by this factory, or null): what is prepared is not
    // made again. By default as makePlayer(smf).
    virtual Expected<std::unique_ptr<MIDIFilePlayer>, MIDIFilePlayerError>
    makePreparedPlayer(ByteView smf, const std::shared_ptr<const PreparedMIDIFile>& prepared) {
        (void)prepared;
        return makePlayer(smf);
    }
};

} // namespace parvel
