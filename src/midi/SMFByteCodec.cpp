#include "midi/SMFByteCodec.h"

namespace parvel::SMFByteCodec {

void appendU16(std::uint16_t value, Bytes& to) {
    to.push_back(static_cast<std::uint8_t>(value >> 8));
    to.push_back(static_cast<std::uint8_t>(value));
}

void appendU32(std::uint32_t value, Bytes& to) {
    to.push_back(static_cast<std::uint8_t>(value >> 24));
    to.push_back(static_cast<std::uint8_t>(value >> 16));
    to.push_back(static_cast<std::uint8_t>(value >> 8));
    to.push_back(static_cast<std::uint8_t>(value));
}

void appendVarLen(std::uint32_t value, Bytes& to) {
    std::uint8_t groups[5];
    int count = 0;
    groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0) {
        groups[count++] = static_cast<std::uint8_t>((value & 0x7F) | 0x80);
    }
    while (count > 0) {
        to.push_back(groups[--count]);
    }
}

} // namespace parvel::SMFByteCodec
