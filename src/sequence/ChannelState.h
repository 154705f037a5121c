#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace parvel {

// What one MIDI channel holds at a moment of a song, as changes from the state a system reset leaves.
// `unset` marks a value the song has not set (or that a reset has returned to its default).
struct ChannelState {
    static constexpr std::int16_t unset = -1;

    enum class ParameterKind : std::uint8_t { none, registered, nonRegistered };

    // A registered or non-registered parameter's value from data entry (controllers 6 and 38).
    struct ParameterValue {
        ParameterKind kind = ParameterKind::registered;
        std::uint16_t number = 0; // MSB << 7 | LSB
        std::uint8_t msb = 0;
        std::int16_t lsb = unset;
        friend bool operator==(const ParameterValue&, const ParameterValue&) = default;
    };

    ChannelState() { controllers.fill(unset); }

    std::array<std::int16_t, 128> controllers{};
    std::int16_t program = unset;
    // The bank select in force when the program was chosen.
    std::int16_t programBankMSB = unset;
    std::int16_t programBankLSB = unset;
    std::int16_t pitchBend = unset; // 0-16383
    std::int16_t channelPressure = unset;
    ParameterKind selectedParameterKind = ParameterKind::none;
    std::vector<ParameterValue> parameters; // in the order they were first set

    friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

using ChannelStates = std::array<ChannelState, 16>;

// Everything before a moment of a song that still shapes its sound.
struct ChasedState {
    ChannelStates channels;
    // Indices (into the events given) of the system-exclusive messages after the last system reset.
    std::vector<std::size_t> sysexEvents;
    friend bool operator==(const ChasedState&, const ChasedState&) = default;
};

} // namespace parvel
