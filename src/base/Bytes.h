#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace parvel {

// Owned bytes and read-only views of bytes. Offsets into a buffer are signed 64-bit.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

} // namespace parvel
