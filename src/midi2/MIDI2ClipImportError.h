#pragma once

#include <cstdint>
#include <string>

namespace parvel {

// Every failure of a clip import, with its message text.
struct MIDI2ClipImportError {
    enum class Kind {
        truncatedPacket,
        unsupportedMIDI2ChannelVoiceStatus,
        invalidSignature,
        unalignedPayload,
        tickOverflow,
        noPlayableEvents,
    };

    Kind kind = Kind::invalidSignature;
    std::uint8_t type = 0;   // truncatedPacket: the message type
    int expected = 0;        // truncatedPacket: words the type needs
    int remaining = 0;       // truncatedPacket: words left
    std::uint8_t status = 0; // unsupportedMIDI2ChannelVoiceStatus

    static MIDI2ClipImportError truncatedPacket(std::uint8_t type, int expected, int remaining);
    static MIDI2ClipImportError unsupportedMIDI2ChannelVoiceStatus(std::uint8_t status);
    static MIDI2ClipImportError invalidSignature();
    static MIDI2ClipImportError unalignedPayload();
    static MIDI2ClipImportError tickOverflow();
    static MIDI2ClipImportError noPlayableEvents();

    std::string caseName() const;
    std::string description() const;

    friend bool operator==(const MIDI2ClipImportError&, const MIDI2ClipImportError&) = default;
};

} // namespace parvel
