#pragma once

#include "base/Bytes.h"
#include "midi/SMFHeader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace parvel {

// Writing Standard MIDI Files: chunks, meta events, and whole tracks from events at absolute ticks.
namespace SMFWriter {

// "MTrk" and a length placeholder; returns where the body starts, for finishTrackChunk.
std::size_t beginTrackChunk(Bytes& out);
// Patches the length of the chunk whose body started at `bodyStart` and runs to the end of `out`.
void finishTrackChunk(Bytes& out, std::size_t bodyStart);
// An "MTrk" chunk around `body` taken as it stands.
void appendTrackChunk(ByteView body, Bytes& out);
// The header, then one track chunk per body.
Bytes file(const SMFHeader& header, std::span<const Bytes> trackBodies);

// A meta event without its delta time: 0xFF, the type, the payload's length, the payload.
void appendMetaEvent(std::uint8_t type, ByteView payload, Bytes& out);
// The set-tempo event's three payload bytes.
Bytes tempoPayload(std::uint32_t microsecondsPerQuarter);

} // namespace SMFWriter

// One track body from events at absolute ticks: written in tick order (then `order`, then as added)
// with delta times, ending in an end-of-track event at the last event or at endAt(), whichever is later.
class SMFTrackWriter {
public:
    enum class RunningStatus {
        off,
        on, // a channel message with the status of the one before leaves its status byte out
    };
    explicit SMFTrackWriter(RunningStatus runningStatus = RunningStatus::off)
        : runningStatus_(runningStatus) {}

    // Event bytes after the delta time, status included.
    void add(std::uint32_t tick, Bytes bytes, int order = 0) {
        events_.push_back({tick, order, std::move(bytes)});
    }
    void meta(std::uint32_t tick, std::uint8_t type, ByteView payload, int order = 0);
    void endAt(std::uint32_t tick) { endTick_ = tick; }

    Bytes body() const;

private:
    struct Event {
        std::uint32_t tick;
        int order;
        Bytes bytes;
    };
    RunningStatus runningStatus_;
    std::vector<Event> events_;
    std::uint32_t endTick_ = 0;
};

} // namespace parvel
