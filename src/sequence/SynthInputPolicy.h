#pragma once

#include "base/Bytes.h"

#include <cstdint>

// What the sequencer lets through to the synthesizer. A fuzzed file has crashed the synthesizer by
// putting a channel into mono/legato mode and then releasing a note on a channel without a preset, so
// those modes are never entered; mode messages that regroup channels are dropped with them.
namespace parvel::SynthInputPolicy {

inline constexpr std::uint8_t legatoFootswitch = 68;
inline constexpr std::uint8_t localControl = 122;

inline bool passesController(std::uint8_t controller) {
    return controller < 0x80 && controller != legatoFootswitch && controller != localControl &&
           controller < 124; // 124-127: omni off/on, mono on, poly on
}

// Universal messages (0x7E, 0x7F) and the two manufacturers whose messages the synthesizer reads
// (Roland 0x41, Yamaha 0x43); bodies without F0 and F7, already checked to be data bytes.
inline bool passesSysex(ByteView body) {
    return !body.empty() && (body[0] == 0x7E || body[0] == 0x7F || body[0] == 0x41 || body[0] == 0x43);
}

} // namespace parvel::SynthInputPolicy
