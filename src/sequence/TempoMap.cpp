/*
 * Converts ticks to time in whole-number units, and from there to seconds or frames. The
 * constructor turns tempo changes into segments that each store the units elapsed at their start,
 * so timeAt needs one lookup and one multiplication. Rounding happens only in the final step, in
 * seconds or samples.
 */
#include "sequence/TempoMap.h"

#include "midi/SMFMetaEvent.h"
#include "midi/SMFTrackEventWalker.h"
#include "sequence/PlayableSMFHeader.h"

#include <algorithm>

namespace parvel {

namespace {

constexpr std::int64_t microsecondsPerSecond = 1'000'000;
constexpr std::uint32_t defaultTempo = 500000; // 120 quarter notes per minute
// Song times saturate here: with 64-bit ticks, a hostile file could otherwise overflow them. It is
// far beyond any song and leaves room for the arithmetic of samples().
constexpr std::int64_t maxUnits = std::int64_t{1} << 62;
// At 1 MHz, 2^40 seconds give about 2^60 frames, which still fits in 64 bits.
constexpr std::int64_t maxWholeSeconds = std::int64_t{1} << 40;

// Needs `to` at or after `from`, since the subtraction is unsigned. The first test also keeps the
// cast to a signed type in range.
std::int64_t unitsAfter(std::int64_t start, Ticks from, Ticks to, std::int64_t unitsPerTick) {
    const std::uint64_t elapsed = to.count - from.count;
    std::int64_t units = 0;
    if (elapsed > static_cast<std::uint64_t>(maxUnits) ||
        __builtin_mul_overflow(static_cast<std::int64_t>(elapsed), unitsPerTick, &units) ||
        __builtin_add_overflow(units, start, &units) || units > maxUnits) {
        return maxUnits;
    }
    return units;
}

} // namespace

TempoMap::TempoMap(std::uint16_t division, std::vector<TempoChange> changes) {
    if (division & 0x8000u) {
        // With bit 15 set the high byte is -128 to -1, so this is 1 to 128 and unitsPerSecond_
        // cannot become 0. The division 0xE728 means 25 frames of 40 ticks: 1000 units per second,
        // one unit per tick.
        const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        const std::int64_t ticksPerFrame = std::max<std::int64_t>(division & 0xFFu, 1);
        // 29.97 frames per second is 30000 frames per 1001 seconds.
        const bool dropFrame = framesPerSecond == 29;
        unitsPerSecond_ = dropFrame ? 30000 * ticksPerFrame : framesPerSecond * ticksPerFrame;
        segments_.push_back({Ticks{0}, 0, dropFrame ? 1001 : 1});
        return;
    }
    const std::int64_t ticksPerQuarter = std::max<std::int64_t>(division, 1);
    // A tick then lasts as many units as the quarter note has microseconds. At division 480 a
    // second is 480,000,000 units; 960 ticks at the default tempo are 960 * 500000 units, exactly
    // one second.
    unitsPerSecond_ = ticksPerQuarter * microsecondsPerSecond;
    segments_.push_back({Ticks{0}, 0, defaultTempo});
    std::stable_sort(changes.begin(), changes.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    for (const TempoChange& change : changes) {
        if (change.microsecondsPerQuarter == 0) {
            continue;
        }
        Segment& last = segments_.back();
        // Keeps segment starts strictly increasing; a change at tick 0 replaces the default tempo.
        if (change.tick == last.start) {
            last.unitsPerTick = change.microsecondsPerQuarter;
            continue;
        }
        // `last` is read before push_back runs and must not be used afterwards, as the vector may
        // have moved.
        segments_.push_back({change.tick,
                             unitsAfter(last.startUnits, last.start, change.tick, last.unitsPerTick),
                             static_cast<std::int64_t>(change.microsecondsPerQuarter)});
    }
}

Expected<TempoMap, MIDIFilePlayerError> TempoMap::fromSMF(ByteView smf) {
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return header.error();
    }
    return TempoMap(header->division, tempoChangesOf(smf));
}

SongTime TempoMap::timeAt(Ticks tick) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](Ticks t, const Segment& segment) { return t < segment.start; });
    // The first segment starts at tick 0, so there is one before `after` for any tick.
    const Segment& segment = *(after - 1);
    return {unitsAfter(segment.startUnits, segment.start, tick, segment.unitsPerTick)};
}

Seconds TempoMap::seconds(SongTime time) const {
    return {static_cast<double>(static_cast<long double>(time.units) / unitsPerSecond_)};
}

Samples TempoMap::samples(SongTime time, SampleRate rate) const {
    const std::int64_t whole = std::min(time.units / unitsPerSecond_, maxWholeSeconds);
    const std::int64_t rest = time.units % unitsPerSecond_;
    // Whole seconds are split off to keep the product small. One tick of 500000 units at division
    // 480 and 44100 Hz is 45.9375 frames; adding half a divisor makes the division give 46.
    return {whole * rate.hertz + (rest * rate.hertz + unitsPerSecond_ / 2) / unitsPerSecond_};
}

// Tracks follow one another here, so the list need not be in time order; the TempoMap constructor
// sorts it.
std::vector<TempoChange> tempoChangesOf(ByteView smf) {
    std::vector<TempoChange> changes;
    auto header = readPlayableSMFHeader(smf);
    if (!header) {
        return changes;
    }
    for (const SMFTrackChunk& track : SMFTrackEventWalker::trackChunks(smf, header->trackCount)) {
        SMFTrackEventWalker::walk(smf, track, SMFMalformedEventPolicy::stop,
                                  [&](const SMFTimedTrackEvent& event) {
                                      if (const auto tempo = setTempoOf(smf, event)) {
                                          changes.push_back({Ticks{event.tick}, *tempo});
                                      }
                                      return SMFTrackWalkDecision::proceed;
                                  });
    }
    return changes;
}

} // namespace parvel
