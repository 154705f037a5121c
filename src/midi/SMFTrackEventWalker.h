#pragma once

#include "midi/Bytes.h"
#include "midi/SMFByteCodec.h"

#include <cstdint>
#include <vector>

namespace parvel {

// One "MTrk" chunk as found in the file. Chunks are contiguous from offset 14.
struct SMFTrackChunk {
    std::int64_t index = 0;
    std::int64_t headerOffset = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
    std::int64_t length = 0;
    friend bool operator==(const SMFTrackChunk&, const SMFTrackChunk&) = default;
};

enum class SMFMalformedEventPolicy {
    stop, // end the walk of the track at a malformed channel event
    skip, // step over the bad bytes and go on
};

// One well-formed event. For channel events the data range holds the data bytes; for meta and
// system-exclusive events it holds the payload.
struct SMFTimedTrackEvent {
    std::uint32_t tick = 0;
    std::uint8_t status = 0;
    std::uint8_t metaType = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
};

enum class SMFTrackWalkDecision {
    proceed,
    stop, // end this track's walk after the current event
};

namespace SMFTrackEventWalker {

std::vector<SMFTrackChunk> trackChunks(ByteView data, std::int64_t declaredTrackCount);

// Calls onEvent(const SMFTimedTrackEvent&) -> SMFTrackWalkDecision once per well-formed event in
// [start, end), in file order. Never reads outside the buffer, whatever start and end say.
template <typename OnEvent>
void walkTrack(ByteView data, std::int64_t start, std::int64_t end, SMFMalformedEventPolicy policy,
               OnEvent&& onEvent) {
    const auto size = static_cast<std::int64_t>(data.size());
    if (end > size) {
        end = size;
    }
    if (start < 0) {
        start = 0;
    }
    const std::uint8_t* bytes = data.data();
    const bool skip = policy == SMFMalformedEventPolicy::skip;
    std::int64_t offset = start;
    std::uint32_t tick = 0;
    std::uint8_t runningStatus = 0; // 0: none

    while (offset < end) {
        // Delta time, inlined: this loop dominates every analysis of a file.
        std::uint32_t delta = 0;
        {
            int count = 0;
            for (;;) {
                if (offset >= end || count == 4) {
                    return;
                }
                const std::uint8_t b = bytes[offset++];
                delta = (delta << 7) | (b & 0x7Fu);
                ++count;
                if ((b & 0x80u) == 0) {
                    break;
                }
            }
        }
        if (offset >= end) {
            return;
        }
        const std::uint32_t nextTick = tick + delta;
        if (nextTick < tick) {
            return;
        }
        tick = nextTick;

        std::uint8_t status;
        const std::uint8_t lead = bytes[offset];
        if (lead & 0x80u) {
            status = lead;
            ++offset;
            runningStatus = status < 0xF0 ? status : 0;
        } else if (runningStatus != 0) {
            status = runningStatus;
        } else {
            if (!skip) {
                return;
            }
            ++offset;
            continue;
        }

        SMFTimedTrackEvent event;
        event.tick = tick;
        event.status = status;
        if (status == 0xFF) {
            if (offset >= end) {
                return;
            }
            event.metaType = bytes[offset++];
            const auto length = SMFByteCodec::readVarLen(data, offset, end);
            if (!length || static_cast<std::int64_t>(*length) > end - offset) {
                return;
            }
            event.dataStart = offset;
            event.dataEnd = offset + *length;
        } else if (status == 0xF0 || status == 0xF7) {
            const auto length = SMFByteCodec::readVarLen(data, offset, end);
            if (!length || static_cast<std::int64_t>(*length) > end - offset) {
                return;
            }
            event.dataStart = offset;
            event.dataEnd = offset + *length;
        } else if (status >= 0xF0) {
            if (!skip) {
                return;
            }
            offset += 1; // the status was consumed; step over the byte after it too
            continue;
        } else {
            const std::int64_t dataBytes = (status >= 0xC0 && status < 0xE0) ? 1 : 2;
            if (offset + dataBytes > end) {
                if (!skip) {
                    return;
                }
                offset += 1;
                continue;
            }
            event.dataStart = offset;
            event.dataEnd = offset + dataBytes;
        }
        offset = event.dataEnd;
        if (onEvent(static_cast<const SMFTimedTrackEvent&>(event)) == SMFTrackWalkDecision::stop) {
            return;
        }
    }
}

template <typename OnEvent>
void walk(ByteView data, const SMFTrackChunk& track, SMFMalformedEventPolicy policy, OnEvent&& onEvent) {
    walkTrack(data, track.dataStart, track.dataEnd, policy, std::forward<OnEvent>(onEvent));
}

} // namespace SMFTrackEventWalker
} // namespace parvel
