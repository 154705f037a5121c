#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "base/MIDIFilePlayerError.h"
#include "sequence/SongTime.h"

#include <cstdint>
#include <vector>

namespace parvel {

// A set-tempo meta event (type 0x51): microseconds per quarter note from the tick on.
struct TempoChange {
    Ticks tick;
    std::uint32_t microsecondsPerQuarter = 500000;
    friend bool operator==(const TempoChange&, const TempoChange&) = default;
};

// Ticks to exact song times for one file. A metrical division counts a quarter note as `division`
// ticks (0 is taken as 1) at 120 quarter notes per minute until the first tempo change; a time-code
// division (bit 15 set) counts frames per second (the negated high byte, -29 meaning 29.97) times
// ticks per frame (the low byte, 0 taken as 1) and ignores tempo changes.
class TempoMap {
public:
    // `changes` in any order; equal ticks keep their order, so the last one given wins. Tempo 0 is
    // ignored.
    TempoMap(std::uint16_t division, std::vector<TempoChange> changes);

    // The tempo events of every track of a file of format 0 or 1.
    static Expected<TempoMap, MIDIFilePlayerError> fromSMF(ByteView smf);

    SongTime timeAt(Ticks tick) const;
    std::int64_t unitsPerSecond() const { return unitsPerSecond_; }
    Seconds seconds(SongTime time) const;
    // The nearest frame (halves rounded up), exact for sample rates up to 1 MHz.
    Samples samples(SongTime time, SampleRate rate) const;

    Seconds secondsAt(Ticks tick) const { return seconds(timeAt(tick)); }
    Samples samplesAt(Ticks tick, SampleRate rate) const { return samples(timeAt(tick), rate); }

    // Number of distinct tempo segments, the initial one included.
    std::size_t segmentCount() const { return segments_.size(); }

private:
    struct Segment {
        Ticks start;
        std::int64_t startUnits = 0;
        std::int64_t unitsPerTick = 0;
    };
    std::vector<Segment> segments_;
    std::int64_t unitsPerSecond_ = 1;
};

// The usable tempo events (type 0x51 with at least 3 payload bytes) of every track, in file order;
// empty for data that is not a Standard MIDI File of format 0 or 1.
std::vector<TempoChange> tempoChangesOf(ByteView smf);

} // namespace parvel
