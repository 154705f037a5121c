#include "midi/MIDILoudnessProcessor.h"

#include "base/UTF8.h"
#include "midi/SMFHeader.h"
#include "midi/SMFMetaEvent.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>

namespace parvel::MIDILoudnessProcessor {
namespace {

// UTF-8 first, then 7-bit ASCII. Every 7-bit text is also valid UTF-8, so in effect a name that is not
// valid UTF-8 is not decoded at all.
std::optional<std::string> decodedTrackName(ByteView payload) {
    if (!UTF8::isValid(payload.data(), payload.size())) {
        return std::nullopt;
    }
    return std::string(payload.begin(), payload.end());
}

// Only ASCII letters change. No other character lower-cases to one of the letters that the substring
// tests look for, so full Unicode case mapping would decide every note the same way.
std::string lowercasedASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool nameMarksDrumsOrBass(std::string_view lowercasedName) {
    return lowercasedName.find("bass") != std::string_view::npos ||
           lowercasedName.find("drum") != std::string_view::npos ||
           lowercasedName.find("perc") != std::string_view::npos;
}

bool boosts(int channel, std::uint8_t program, bool nameMarksDrumsOrBass) {
    return channel == 9 || nameMarksDrumsOrBass || (program >= 32 && program <= 39);
}

} // namespace

Bytes boostedDrumsAndBass(ByteView data) {
    Bytes result(data.begin(), data.end());
    const auto header = SMFHeader::read(data);
    if (!header) {
        return result;
    }
    const auto chunks = SMFTrackEventWalker::trackChunks(data, header->trackCount);
    for (const auto& chunk : chunks) {
        boostTrack(result, data, chunk);
    }
    return result;
}

void boostTrack(Bytes& result, ByteView original, const SMFTrackChunk& track) {
    // The name's part of shouldBoost changes only with the name, so it is not searched again per note.
    bool nameBoosts = false;
    std::array<std::uint8_t, 16> programs;
    programs.fill(255);
    const auto resultSize = static_cast<std::int64_t>(result.size());

    SMFTrackEventWalker::walk(
        original, track, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& e) {
            const std::uint8_t kind = e.status & 0xF0;
            if (kind == 0xC0) {
                programs[e.status & 0x0F] = original[static_cast<std::size_t>(e.dataStart)];
            } else if (kind == 0x90) {
                const std::int64_t velocityOffset = e.dataStart + 1;
                const int channel = e.status & 0x0F;
                if (velocityOffset < track.dataEnd && velocityOffset < resultSize &&
                    original[static_cast<std::size_t>(velocityOffset)] != 0 &&
                    boosts(channel, programs[static_cast<std::size_t>(channel)], nameBoosts)) {
                    result[static_cast<std::size_t>(velocityOffset)] = 0x7F;
                }
            } else if (e.status == smfMetaStatus && e.metaType == SMFMetaType::trackName) {
                const auto payload = original.subspan(static_cast<std::size_t>(e.dataStart),
                                                      static_cast<std::size_t>(e.dataEnd - e.dataStart));
                if (auto name = decodedTrackName(payload)) {
                    nameBoosts = nameMarksDrumsOrBass(lowercasedASCII(std::move(*name)));
                }
            }
            return SMFTrackWalkDecision::proceed;
        });
}

bool shouldBoost(int channel, std::uint8_t program, std::string_view trackName) {
    return boosts(channel, program, nameMarksDrumsOrBass(trackName));
}

} // namespace parvel::MIDILoudnessProcessor
