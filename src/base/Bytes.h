#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace parvel {

// Owned bytes and read-only views of bytes. Offsets into a buffer are signed 64-bit.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
// Bytes shared between owners and threads without copying; the same buffer is the same content.
using SharedBytes = std::shared_ptr<const Bytes>;

} // namespace parvel
