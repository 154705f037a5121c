#pragma once

#include "base/Bytes.h"
#include "base/Expected.h"
#include "midi2/MIDI2ClipImportError.h"
#include "midi2/UMPPacket.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvel {

struct MIDI2ClipImportSummary {
    std::int64_t totalPackets = 0;
    std::int64_t importedPackets = 0;
    std::int64_t unsupportedPackets = 0;
    std::int64_t deltaClockstampPackets = 0;
    std::int64_t midi1ChannelVoicePackets = 0;
    std::int64_t midi2ChannelVoicePackets = 0;
    std::int64_t midi2ChannelVoiceDownConverted = 0;
    std::int64_t flexTempoPackets = 0;
    std::int64_t flexTimeSignaturePackets = 0;
    std::uint16_t ticksPerQuarterNote = 0;
    std::int64_t trackCount = 0;
    std::vector<std::uint8_t> groups;
    std::map<std::uint8_t, std::vector<std::uint8_t>> channelsByGroup;

    // "packets N; imported N; MIDI1 UMP N; ... ; groups G1[1,10] G2[3]"
    std::string debugDescription() const;

    friend bool operator==(const MIDI2ClipImportSummary&, const MIDI2ClipImportSummary&) = default;
};

struct MIDI2ClipImportResult {
    Bytes smfData;
    MIDI2ClipImportSummary summary;
};

namespace MIDI2ClipImporter {

// The eight ASCII bytes "SMF2CLIP".
ByteView signature();

bool isMIDI2Clip(ByteView data);
int wordCount(std::uint8_t messageType);
Expected<std::vector<UMPPacket>, MIDI2ClipImportError> parsePackets(ByteView data);

// A clip file to a format-1 Standard MIDI File.
Expected<MIDI2ClipImportResult, MIDI2ClipImportError> importPlayableSMF(ByteView data);

// Steps of the import, exposed for tests.
std::optional<Bytes> midi1ByteStream(const UMPPacket& packet);
Expected<Bytes, MIDI2ClipImportError> downConvertedMIDI1Bytes(const UMPPacket& packet);
Bytes tempoMetaEvent(std::uint32_t microsecondsPerQuarterNote);
Bytes timeSignatureMetaEvent(std::uint8_t numerator, std::uint8_t denominatorExponent,
                             std::uint8_t thirtySecondNotesPerQuarter);

} // namespace MIDI2ClipImporter
} // namespace parvel
