// The loudness rewrite on arbitrary bytes: same length, and the only bytes that change are velocities of
// sounding note-ons, which become 127. Percussion-channel notes are always raised; a second pass changes
// nothing.

#include "FuzzCheck.h"

#include "midi/MIDILoudnessProcessor.h"
#include "midi/SMFByteCodec.h"
#include "midi/SMFTrackEventWalker.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace parvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const ByteView data(bytes, size);
    const Bytes loud = MIDILoudnessProcessor::boostedDrumsAndBass(data);
    PARVEL_FUZZ_CHECK(loud.size() == data.size());

    const bool validHeader = data.size() >= 14 && data[0] == 'M' && data[1] == 'T' && data[2] == 'h' &&
                             data[3] == 'd' && SMFByteCodec::readU32(data, 4) == 6;
    if (!validHeader) {
        PARVEL_FUZZ_CHECK(std::equal(loud.begin(), loud.end(), data.begin()));
        return 0;
    }

    // 0: not a velocity; 1: velocity of a note-on; 2: velocity of a sounding percussion note-on.
    std::vector<std::uint8_t> velocity(data.size(), 0);
    for (const SMFTrackChunk& chunk :
         SMFTrackEventWalker::trackChunks(data, SMFByteCodec::readU16(data, 10))) {
        SMFTrackEventWalker::walk(
            data, chunk, SMFMalformedEventPolicy::stop, [&](const SMFTimedTrackEvent& event) {
                if ((event.status & 0xF0) == 0x90 && event.dataStart + 1 < event.dataEnd) {
                    const auto offset = static_cast<std::size_t>(event.dataStart + 1);
                    velocity[offset] = (event.status & 0x0F) == 9 && data[offset] != 0 ? 2 : 1;
                }
                return SMFTrackWalkDecision::proceed;
            });
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (loud[i] != data[i]) {
            PARVEL_FUZZ_CHECK(velocity[i] != 0 && data[i] != 0 && loud[i] == 127);
        }
        if (velocity[i] == 2) {
            PARVEL_FUZZ_CHECK(loud[i] == 127);
        }
    }
    PARVEL_FUZZ_CHECK(MIDILoudnessProcessor::boostedDrumsAndBass(loud) == loud);
    return 0;
}
