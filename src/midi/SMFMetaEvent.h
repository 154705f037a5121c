#pragma once

#include "base/Bytes.h"
#include "midi/SMFTrackEventWalker.h"

#include <cstdint>
#include <optional>

namespace parvel {

// A meta event is 0xFF, its type, a variable-length payload length, then the payload.
namespace SMFMetaType {
inline constexpr std::uint8_t text = 0x01;
inline constexpr std::uint8_t trackName = 0x03;
inline constexpr std::uint8_t endOfTrack = 0x2F;
inline constexpr std::uint8_t setTempo = 0x51;      // 24-bit microseconds per quarter note
inline constexpr std::uint8_t timeSignature = 0x58; // numerator, denominator exponent, clocks, 32nds
inline constexpr std::uint8_t keySignature = 0x59;  // sharps (negative: flats), 1 for minor
} // namespace SMFMetaType

inline constexpr std::uint8_t smfMetaStatus = 0xFF;

// Microseconds per quarter note of a set-tempo event whose payload has at least the three tempo bytes;
// nothing for any other event.
inline std::optional<std::uint32_t> setTempoOf(ByteView smf, const SMFTimedTrackEvent& event) {
    if (event.status != smfMetaStatus || event.metaType != SMFMetaType::setTempo ||
        event.dataEnd - event.dataStart < 3) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(event.dataStart);
    return (static_cast<std::uint32_t>(smf[at]) << 16) | (static_cast<std::uint32_t>(smf[at + 1]) << 8) |
           smf[at + 2];
}

} // namespace parvel
