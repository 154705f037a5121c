#pragma once

#include "base/Bytes.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"
#include "midi/SMFWriter.h"
#include "support/SMFTestBytes.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace parvel::cliptest {

using testsupport::hex;

inline std::string hexWords(const std::vector<std::uint32_t>& words) {
    std::ostringstream out;
    out << std::hex << std::uppercase << std::setfill('0');
    for (auto w : words) {
        out << std::setw(8) << w << ' ';
    }
    return out.str();
}

inline Bytes clipOf(const std::vector<std::uint32_t>& words) {
    Bytes clip{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};
    for (auto w : words) {
        SMFByteCodec::appendU32(w, clip);
    }
    return clip;
}

// The words after the signature.
inline std::vector<std::uint32_t> wordsOf(ByteView clip) {
    std::vector<std::uint32_t> words;
    for (std::size_t offset = 8; offset + 3 < clip.size(); offset += 4) {
        words.push_back(SMFByteCodec::readU32(clip, static_cast<std::int64_t>(offset)));
    }
    return words;
}

// One event as a complete message: channel status and data, F0/F7 with payload, or FF type and payload
// (meta events are given without their length).
struct SMFEvent {
    std::uint64_t tick = 0;
    Bytes bytes;
    friend bool operator==(const SMFEvent&, const SMFEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const SMFEvent& e) {
        return out << "{" << e.tick << ": " << hex(e.bytes) << "}";
    }
};

struct ReadSMF {
    std::uint32_t headerLength = 0;
    std::uint16_t format = 0;
    std::uint16_t declaredTracks = 0;
    std::uint16_t division = 0;
    std::vector<std::vector<SMFEvent>> tracks;
};

// Reads a file with the track walker, stopping at any malformed event.
inline ReadSMF readSMF(ByteView smf) {
    ReadSMF read;
    if (smf.size() < 14 || std::memcmp(smf.data(), "MThd", 4) != 0) {
        return read;
    }
    read.headerLength = SMFByteCodec::readU32(smf, 4);
    read.format = SMFByteCodec::readU16(smf, 8);
    read.declaredTracks = SMFByteCodec::readU16(smf, 10);
    read.division = SMFByteCodec::readU16(smf, 12);
    for (const auto& chunk : SMFTrackEventWalker::trackChunks(smf, read.declaredTracks)) {
        auto& events = read.tracks.emplace_back();
        SMFTrackEventWalker::walk(
            smf, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
                SMFEvent event{e.tick, {e.status}};
                if (e.status == 0xFF) {
                    event.bytes.push_back(e.metaType);
                }
                event.bytes.insert(event.bytes.end(), smf.begin() + e.dataStart, smf.begin() + e.dataEnd);
                events.push_back(std::move(event));
                return SMFTrackWalkDecision::proceed;
            });
    }
    return read;
}

// A Standard MIDI File from raw track bodies.
inline Bytes smfOf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& bodies) {
    return SMFWriter::file(SMFHeader{format, static_cast<std::uint16_t>(bodies.size()), division}, bodies);
}

} // namespace parvel::cliptest
