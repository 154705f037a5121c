#pragma once

#include "base/Bytes.h"
#include "midi/SMFTrackEventWalker.h"

#include <cstdint>
#include <string_view>

// The "Loudness" variant of a song: every sounding drum and bass note-on at velocity 127, nothing else
// changed (same length, same offsets).
namespace parvel::MIDILoudnessProcessor {

Bytes boostedDrumsAndBass(ByteView data);

// One track: edits `result` in place while walking `original`.
void boostTrack(Bytes& result, ByteView original, const SMFTrackChunk& track);

// program is 255 when the track has not changed the channel's program yet; trackName is lower-cased.
bool shouldBoost(int channel, std::uint8_t program, std::string_view trackName);

} // namespace parvel::MIDILoudnessProcessor
