#include "midi2/MIDI2ClipImportError.h"

#include <cstdio>

namespace parvel {

MIDI2ClipImportError MIDI2ClipImportError::truncatedPacket(std::uint8_t type, int expected, int remaining) {
    MIDI2ClipImportError error;
    error.kind = Kind::truncatedPacket;
    error.type = type;
    error.expected = expected;
    error.remaining = remaining;
    return error;
}

MIDI2ClipImportError MIDI2ClipImportError::unsupportedMIDI2ChannelVoiceStatus(std::uint8_t status) {
    MIDI2ClipImportError error;
    error.kind = Kind::unsupportedMIDI2ChannelVoiceStatus;
    error.status = status;
    return error;
}

MIDI2ClipImportError MIDI2ClipImportError::invalidSignature() {
    return {};
}

MIDI2ClipImportError MIDI2ClipImportError::unalignedPayload() {
    MIDI2ClipImportError error;
    error.kind = Kind::unalignedPayload;
    return error;
}

MIDI2ClipImportError MIDI2ClipImportError::tickOverflow() {
    MIDI2ClipImportError error;
    error.kind = Kind::tickOverflow;
    return error;
}

MIDI2ClipImportError MIDI2ClipImportError::noPlayableEvents() {
    MIDI2ClipImportError error;
    error.kind = Kind::noPlayableEvents;
    return error;
}

std::string MIDI2ClipImportError::caseName() const {
    switch (kind) {
    case Kind::truncatedPacket:
        return "truncatedPacket";
    case Kind::unsupportedMIDI2ChannelVoiceStatus:
        return "unsupportedMIDI2ChannelVoiceStatus";
    case Kind::invalidSignature:
        return "invalidSignature";
    case Kind::unalignedPayload:
        return "unalignedPayload";
    case Kind::tickOverflow:
        return "tickOverflow";
    case Kind::noPlayableEvents:
        return "noPlayableEvents";
    }
    return "invalidSignature";
}

std::string MIDI2ClipImportError::description() const {
    char text[96];
    switch (kind) {
    case Kind::truncatedPacket:
        std::snprintf(text, sizeof text, "UMP type 0x%X expected %d word(s), only %d remain.", unsigned(type),
                      expected, remaining);
        return text;
    case Kind::unsupportedMIDI2ChannelVoiceStatus:
        std::snprintf(text, sizeof text, "MIDI 2.0 Channel Voice status 0x%02X is not down-converted yet.",
                      unsigned(status));
        return text;
    case Kind::invalidSignature:
        break;
    case Kind::unalignedPayload:
        return "MIDI 2.0 clip payload is not aligned to 32-bit UMP words.";
    case Kind::tickOverflow:
        return "MIDI 2.0 clip delta clockstamp timing overflowed.";
    case Kind::noPlayableEvents:
        return "MIDI 2.0 clip did not contain playable channel voice events.";
    }
    return "MIDI 2.0 clip data is missing the SMF2CLIP signature.";
}

} // namespace parvel
