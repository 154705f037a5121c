#pragma once

#include "base/Bytes.h"

#include <cstdint>
#include <optional>

// Big-endian integers and the variable-length quantity of Standard MIDI Files.
namespace parvel::SMFByteCodec {

// Bytes outside the buffer read as 0, so a caller's missed length check can never read out of bounds.
inline std::uint8_t byteAt(ByteView data, std::int64_t offset) {
    return (offset >= 0 && static_cast<std::uint64_t>(offset) < data.size())
               ? data[static_cast<std::size_t>(offset)]
               : 0;
}

inline std::uint16_t readU16(ByteView data, std::int64_t offset) {
    return static_cast<std::uint16_t>((byteAt(data, offset) << 8) | byteAt(data, offset + 1));
}

inline std::uint32_t readU32(ByteView data, std::int64_t offset) {
    return (static_cast<std::uint32_t>(byteAt(data, offset)) << 24) |
           (static_cast<std::uint32_t>(byteAt(data, offset + 1)) << 16) |
           (static_cast<std::uint32_t>(byteAt(data, offset + 2)) << 8) |
           static_cast<std::uint32_t>(byteAt(data, offset + 3));
}

// Reads at most four bytes; absent when the quantity reaches `limit` (or the buffer end) unfinished or is
// longer than four bytes. `offset` is advanced past every byte read.
inline std::optional<std::uint32_t> readVarLen(ByteView data, std::int64_t& offset, std::int64_t limit) {
    const auto size = static_cast<std::int64_t>(data.size());
    if (limit > size) {
        limit = size;
    }
    std::uint32_t value = 0;
    for (int count = 0; count < 4; ++count) {
        if (offset >= limit || offset < 0) {
            return std::nullopt;
        }
        const std::uint8_t byte = data[static_cast<std::size_t>(offset)];
        ++offset;
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

void appendU16(std::uint16_t value, Bytes& to);
void appendU32(std::uint32_t value, Bytes& to);
// Not capped at 0x0FFFFFFF: values of 2^28 or more take five bytes.
void appendVarLen(std::uint32_t value, Bytes& to);

} // namespace parvel::SMFByteCodec
