#pragma once

#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"

#include <cstdint>
#include <optional>
#include <span>

namespace parvel {

struct MIDI2ClipBuildSummary {
    std::int64_t byteCount = 0;
    std::int64_t umpWordCount = 0;
    std::int64_t channelVoiceWordCount = 0;

    bool isPlayableCompanion() const { return byteCount >= 28 && channelVoiceWordCount >= 1; }
    friend bool operator==(const MIDI2ClipBuildSummary&, const MIDI2ClipBuildSummary&) = default;
};

// A clip with its summary, counted while it was written.
struct MIDI2ClipBuild {
    Bytes clip;
    MIDI2ClipBuildSummary summary;
};

namespace MIDI2ClipBuilder {

// The channel voice events of a Standard MIDI File as a MIDI 2.0 clip (MIDI 1.0 packets on group 0).
// Input that fails the header tests gives empty bytes.
Bytes build(ByteView smf);
// build(smf) with summary(build(smf)), from one reading of the file and none of the clip.
MIDI2ClipBuild buildWithSummary(ByteView smf);
// The same for a file whose header passed SMFHeader::read, with its
// SMFTrackEventWalker::trackChunks(smf, header.trackCount), already read by the caller.
MIDI2ClipBuild buildWithSummary(ByteView smf, const SMFHeader& header, std::span<const SMFTrackChunk> chunks);

MIDI2ClipBuildSummary summary(ByteView clip);
// The same as summary(build(smf)), from one walk of the file and without building the clip.
MIDI2ClipBuildSummary summaryOfBuild(ByteView smf);
// The same with the file's chunks already read, as for buildWithSummary.
MIDI2ClipBuildSummary summaryOfBuild(ByteView smf, std::span<const SMFTrackChunk> chunks);

// Word builders, exposed for tests.
std::optional<std::uint32_t> midi1ChannelVoiceUMP(std::uint8_t status, std::uint8_t data1,
                                                  std::uint8_t data2);
std::uint32_t deltaClockstamp(std::uint32_t ticks);
std::uint32_t deltaClockstampTicksPerQuarterNote(std::uint16_t ticksPerQuarterNote);
std::uint32_t umpStream(std::uint8_t status);
std::uint32_t noop();

} // namespace MIDI2ClipBuilder
} // namespace parvel
