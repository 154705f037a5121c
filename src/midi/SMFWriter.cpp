#include "midi/SMFWriter.h"

#include "midi/SMFByteCodec.h"
#include "midi/SMFMetaEvent.h"

#include <algorithm>

namespace parvel {

namespace SMFWriter {

std::size_t beginTrackChunk(Bytes& out) {
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    return out.size();
}

void finishTrackChunk(Bytes& out, std::size_t bodyStart) {
    const auto length = static_cast<std::uint32_t>(out.size() - bodyStart);
    for (int i = 0; i < 4; ++i) {
        out[bodyStart - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    }
}

void appendTrackChunk(ByteView body, Bytes& out) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    SMFByteCodec::appendU32(static_cast<std::uint32_t>(body.size()), out);
    out.insert(out.end(), body.begin(), body.end());
}

Bytes file(const SMFHeader& header, std::span<const Bytes> trackBodies) {
    Bytes out;
    header.append(out);
    for (const Bytes& body : trackBodies) {
        appendTrackChunk(body, out);
    }
    return out;
}

void appendMetaEvent(std::uint8_t type, ByteView payload, Bytes& out) {
    out.push_back(smfMetaStatus);
    out.push_back(type);
    SMFByteCodec::appendVarLen(static_cast<std::uint32_t>(payload.size()), out);
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes tempoPayload(std::uint32_t microsecondsPerQuarter) {
    return {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
            static_cast<std::uint8_t>(microsecondsPerQuarter)};
}

} // namespace SMFWriter

void SMFTrackWriter::meta(std::uint32_t tick, std::uint8_t type, ByteView payload, int order) {
    Bytes bytes;
    SMFWriter::appendMetaEvent(type, payload, bytes);
    add(tick, std::move(bytes), order);
}

Bytes SMFTrackWriter::body() const {
    std::vector<const Event*> sorted;
    sorted.reserve(events_.size());
    for (const Event& event : events_) {
        sorted.push_back(&event);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Event* a, const Event* b) {
        return a->tick != b->tick ? a->tick < b->tick : a->order < b->order;
    });
    Bytes out;
    std::uint32_t now = 0;
    std::uint8_t running = 0; // 0: none
    for (const Event* event : sorted) {
        SMFByteCodec::appendVarLen(event->tick - now, out);
        now = event->tick;
        const std::uint8_t status = event->bytes.empty() ? 0 : event->bytes[0];
        const bool channelMessage = status >= 0x80 && status < 0xF0;
        const bool reuse = runningStatus_ == RunningStatus::on && channelMessage && status == running;
        out.insert(out.end(), event->bytes.begin() + (reuse ? 1 : 0), event->bytes.end());
        running = channelMessage ? status : 0;
    }
    SMFByteCodec::appendVarLen(std::max(endTick_, now) - now, out);
    SMFWriter::appendMetaEvent(SMFMetaType::endOfTrack, {}, out);
    return out;
}

} // namespace parvel
