#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace parvel {

// One Universal MIDI Packet: one to four 32-bit words, as many as its message type demands.
struct UMPPacket {
    std::array<std::uint32_t, 4> storage{};
    std::uint8_t wordCount = 1;

    std::span<const std::uint32_t> words() const { return {storage.data(), wordCount}; }
    std::uint32_t word0() const { return storage[0]; }
    std::uint8_t messageType() const { return static_cast<std::uint8_t>(word0() >> 28); }
    std::uint8_t group() const { return static_cast<std::uint8_t>((word0() >> 24) & 0x0F); }
    std::uint8_t status() const { return static_cast<std::uint8_t>(word0() >> 16); }
    std::uint8_t channel() const { return static_cast<std::uint8_t>((word0() >> 16) & 0x0F); }
    std::uint8_t byte3() const { return static_cast<std::uint8_t>(word0() >> 8); }
    std::uint8_t byte4() const { return static_cast<std::uint8_t>(word0()); }
    std::uint8_t utilityStatus() const { return static_cast<std::uint8_t>((word0() >> 20) & 0x0F); }
    std::uint16_t utilityData16() const { return static_cast<std::uint16_t>(word0()); }
    std::uint32_t utilityData20() const { return word0() & 0xFFFFFu; }
    std::uint8_t flexDataFormat() const { return static_cast<std::uint8_t>((word0() >> 22) & 0x03); }
    std::uint8_t flexDataAddress() const { return static_cast<std::uint8_t>((word0() >> 20) & 0x03); }
    std::uint8_t flexDataStatusBank() const { return static_cast<std::uint8_t>(word0() >> 8); }
    std::uint8_t flexDataStatus() const { return static_cast<std::uint8_t>(word0()); }

    friend bool operator==(const UMPPacket& a, const UMPPacket& b) {
        return a.wordCount == b.wordCount &&
               std::equal(a.words().begin(), a.words().end(), b.words().begin());
    }
};

} // namespace parvel
