#pragma once

#include <array>
#include <cstdint>

namespace parvel {

// The eight bytes that open a MIDI 2.0 clip file, before its first 32-bit word.
inline constexpr std::array<std::uint8_t, 8> midi2ClipSignature{'S', 'M', 'F', '2', 'C', 'L', 'I', 'P'};

} // namespace parvel
