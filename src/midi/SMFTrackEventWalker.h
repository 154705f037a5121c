#pragma once

#include "base/Bytes.h"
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
    std::uint64_t tick = 0; // 64 bits: 2^32 ticks is only some hours at a fine division
    std::uint8_t status = 0;
    std::uint8_t metaType = 0;
    std::int64_t dataStart = 0;
    std::int64_t dataEnd = 0;
};

enum class SMFTrackWalkDecision {
    proceed,
    stop, // end this track's walk after the current event
};

// Steps through the well-formed events of one track in [start, end), in file order, one event per call
// of next(). Never reads outside the buffer, whatever start and end say. A small value: copying one
// saves its position.
class SMFTrackEventCursor {
public:
    SMFTrackEventCursor(ByteView data, std::int64_t start, std::int64_t end, SMFMalformedEventPolicy policy)
        : bytes_(data.data()), size_(static_cast<std::int64_t>(data.size())), offset_(start < 0 ? 0 : start),
          end_(end > size_ ? size_ : end), skip_(policy == SMFMalformedEventPolicy::skip) {}
    SMFTrackEventCursor(ByteView data, const SMFTrackChunk& track, SMFMalformedEventPolicy policy)
        : SMFTrackEventCursor(data, track.dataStart, track.dataEnd, policy) {}

    // Fills event with the next well-formed event; false once the track has ended. Inlined into every
    // walk so that the cursor lives in registers.
    [[gnu::always_inline]] bool next(SMFTimedTrackEvent& event) {
        while (offset_ < end_) {
            // Delta time, inlined: this loop dominates every analysis of a file.
            std::uint32_t delta = 0;
            {
                int count = 0;
                for (;;) {
                    if (offset_ >= end_ || count == 4) {
                        return finish();
                    }
                    const std::uint8_t b = bytes_[offset_++];
                    delta = (delta << 7) | (b & 0x7Fu);
                    ++count;
                    if ((b & 0x80u) == 0) {
                        break;
                    }
                }
            }
            if (offset_ >= end_) {
                return finish();
            }
            const std::uint64_t nextTick = tick_ + delta;
            if (nextTick < tick_) {
                return finish();
            }
            tick_ = nextTick;

            std::uint8_t status;
            const std::uint8_t lead = bytes_[offset_];
            if (lead & 0x80u) {
                status = lead;
                ++offset_;
                runningStatus_ = status < 0xF0 ? status : 0;
            } else if (runningStatus_ != 0) {
                status = runningStatus_;
            } else {
                if (!skip_) {
                    return finish();
                }
                ++offset_;
                continue;
            }

            event.tick = tick_;
            event.status = status;
            event.metaType = 0;
            if (status < 0xF0) {
                const std::int64_t dataBytes = (status >= 0xC0 && status < 0xE0) ? 1 : 2;
                if (offset_ + dataBytes > end_) {
                    if (!skip_) {
                        return finish();
                    }
                    offset_ += 1;
                    continue;
                }
                event.dataStart = offset_;
                event.dataEnd = offset_ + dataBytes;
            } else if (status == 0xFF || status == 0xF0 || status == 0xF7) {
                if (status == 0xFF) {
                    if (offset_ >= end_) {
                        return finish();
                    }
                    event.metaType = bytes_[offset_++];
                }
                const auto length = SMFByteCodec::readVarLen(
                    ByteView(bytes_, static_cast<std::size_t>(size_)), offset_, end_);
                if (!length || static_cast<std::int64_t>(*length) > end_ - offset_) {
                    return finish();
                }
                event.dataStart = offset_;
                event.dataEnd = offset_ + *length;
            } else {
                if (!skip_) {
                    return finish();
                }
                offset_ += 1; // the status was consumed; step over the byte after it too
                continue;
            }
            offset_ = event.dataEnd;
            return true;
        }
        return false;
    }

    // Ends the walk: next() reports the end from now on.
    bool finish() {
        offset_ = end_;
        return false;
    }

private:
    const std::uint8_t* bytes_;
    std::int64_t size_;
    std::int64_t offset_;
    std::int64_t end_;
    std::uint64_t tick_ = 0;
    std::uint8_t runningStatus_ = 0; // 0: none
    bool skip_;
};

namespace SMFTrackEventWalker {

std::vector<SMFTrackChunk> trackChunks(ByteView data, std::int64_t declaredTrackCount);

// Calls onEvent(const SMFTimedTrackEvent&) -> SMFTrackWalkDecision once per well-formed event in
// [start, end), in file order. Never reads outside the buffer, whatever start and end say.
template <typename OnEvent>
void walkTrack(ByteView data, std::int64_t start, std::int64_t end, SMFMalformedEventPolicy policy,
               OnEvent&& onEvent) {
    SMFTrackEventCursor cursor(data, start, end, policy);
    for (;;) {
        SMFTimedTrackEvent event;
        if (!cursor.next(event) ||
            onEvent(static_cast<const SMFTimedTrackEvent&>(event)) == SMFTrackWalkDecision::stop) {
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
