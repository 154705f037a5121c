#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"
#include "midi/MIDIFileInfo.h"
#include "sequence/ChaseCheckpoints.h"
#include "sequence/SongEvent.h"
#include "sequence/SongTime.h"

#include <cstdint>
#include <vector>

namespace parvel {

// A Standard MIDI File turned into one time-ordered list of messages at frames of one sample rate.
// Events at the same tick keep track order, then file order. Meta events only shape the timing.
class SequencedSong {
public:
    SequencedSong() = default;
    // `events` in time order; `sysexOffsets` gives, for each system event in turn, where its body (after
    // its length, four bytes little-endian) lies in `sysexBytes`.
    SequencedSong(std::vector<SongEvent> events, Bytes sysexBytes,
                  const std::vector<std::uint32_t>& sysexOffsets, SampleRate rate, Samples endSample,
                  Seconds duration);

    // Never trusts the data: reads every track with the walker's `stop` policy; refuses only what is not
    // a Standard MIDI File of format 0 or 1.
    static Expected<SequencedSong, MIDIFilePlayerError> make(ByteView smf, SampleRate rate);

    const std::vector<SongEvent>& events() const { return events_; }
    // The body of the system event at `eventIndex` (empty for other events).
    ByteView sysexBody(std::size_t eventIndex) const;
    SampleRate sampleRate() const { return rate_; }
    // The frame and time of the last event the walker delivers in any track, end of track included.
    Samples endSample() const { return endSample_; }
    Seconds duration() const { return duration_; }
    // Index of the first event at or after `at` (events().size() when none).
    std::size_t firstEventAtOrAfter(Samples at) const;
    // The same as chaseState(events().first(end)), from the checkpoints made with the song.
    ChasedState chasedStateBefore(std::size_t end) const { return checkpoints_.stateBefore(events_, end); }

private:
    struct SysexPlacement {
        std::size_t event = 0;
        std::uint32_t offset = 0;
    };
    std::vector<SongEvent> events_;
    Bytes sysexBytes_;
    std::vector<SysexPlacement> sysex_; // by event index
    SampleRate rate_;
    Samples endSample_;
    Seconds duration_;
    ChaseCheckpoints checkpoints_;
};

// Longest accepted system-exclusive body; longer ones are dropped.
inline constexpr std::size_t maxSysexBodyLength = 65536;

// The song length `SequencedSong` would give, without building the song.
Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf);
// The same from `analysis`, MIDIFileInfo::parse of the same bytes, without walking them again.
Expected<Seconds, MIDIFilePlayerError> songDuration(ByteView smf, const MIDIFileInfo& analysis);

} // namespace parvel
