#pragma once

#include <cstdint>

namespace parvel {

// A channel voice or mode message: a status byte 0x80-0xEF and up to two data bytes.
struct ShortMessage {
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    friend bool operator==(const ShortMessage&, const ShortMessage&) = default;
};

} // namespace parvel
