#pragma once

#include "base/Bytes.h"
#include "midi/SMFHeader.h"
#include "midi/SMFTrackEventWalker.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace parvel {

// One timeline lane: the stretches in which a track (or a format-0 channel) starts notes, as fractions
// of the song length.
struct MIDITrackPhraseLane {
    std::string label;
    std::vector<std::pair<double, double>> phrases;
    friend bool operator==(const MIDITrackPhraseLane&, const MIDITrackPhraseLane&) = default;
};

struct MIDIFileInfo {
    std::uint16_t format = 0;
    bool isSupportedFormat = false;
    std::int64_t trackCount = 0;
    std::int64_t displayTrackCount = 0;
    std::optional<double> tempoBPM;
    std::optional<std::string> keySignature;
    std::vector<MIDITrackPhraseLane> timelineLanes;
    bool wasExplodedFromFormat0 = false;
    // The largest tick of any event read, and every set-tempo event as (tick, microseconds per quarter
    // note) in track order: with the division, the song's length, without another walk of the file.
    std::uint64_t lastTick = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempoChanges;

    // Never fails: data that is not a readable Standard MIDI File gives the empty value.
    static MIDIFileInfo parse(ByteView data);
    // The same from the file's header and SMFTrackEventWalker::trackChunks(data, header.trackCount),
    // already read by the caller.
    static MIDIFileInfo parse(ByteView data, const SMFHeader& header, std::span<const SMFTrackChunk> chunks);

    friend bool operator==(const MIDIFileInfo&, const MIDIFileInfo&) = default;
};

} // namespace parvel
