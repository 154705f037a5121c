#pragma once

#include "sequence/ChannelStateChase.h"
#include "sequence/SequencedSong.h"
#include "sequence/SongTime.h"

#include <atomic>

namespace parvel {

class Synthesizer;

// Plays one song on a synthesizer. The synthesizer applies what it is sent when it starts its next
// internal block, so an event's sound begins at the first block start at or after the event's frame
// (at most one block, 64 frames, late) whatever size the caller renders in. Rendering goes block-aligned
// up to the block start that the next event belongs to, and hands over the events due there right
// before it: the same sound as splitting at every event, in fewer synthesizer calls. Used by the
// real-time engine and by offline rendering.
class Sequencer {
public:
    explicit Sequencer(Synthesizer& synth) : synth_(synth) {}

    // Enters `song` (which must outlive the run) at `plan.from`: a system reset silences everything,
    // then the chased state is restored and events play from `plan.firstEvent`.
    void start(const SequencedSong& song, const ChasePlan& plan);
    // Releases every note and forgets the song; release tails go on sounding.
    void stop();

    bool isPlaying() const { return song_ != nullptr; }
    const SequencedSong* song() const { return song_; }
    Samples playhead() const { return playhead_; }

    // Once `cancel` is set, render stops before the next event it would send and renders no more; it is
    // looked at between events, since a block of a dense song can take seconds to send.
    void setCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    enum class Outcome { rendered, reachedEnd, cancelled };
    struct Rendered {
        Outcome outcome;
        int frames; // all asked for unless cancelled
    };
    // Adds `frames` frames to `left` and `right`. Past the song's last event every note is released, the
    // run ends (reachedEnd) and the rest of the frames render the tails.
    Rendered render(int frames, float* left, float* right);

private:
    Synthesizer& synth_;
    const SequencedSong* song_ = nullptr;
    std::size_t next_ = 0;
    Samples playhead_;
    const std::atomic<bool>* cancel_ = nullptr;
};

} // namespace parvel
