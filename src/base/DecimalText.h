#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace parvel {

// The shortest digits that read back as the same double, in positional notation ("100000", "12.5",
// "0.0001"); exponent form only below 1e-4 or from 1e16 on, where positional digits stop helping a
// reader. Non-finite values are "inf", "-inf" and "nan".
[[nodiscard]] inline std::string decimalText(double value) {
    const double magnitude = std::fabs(value);
    const bool positional = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    // Positional digits of such a value fit easily: at most 17 before the point or 4 + 17 after it.
    char buffer[64];
    const auto result =
        positional ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                   : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, result.ptr);
}

} // namespace parvel
