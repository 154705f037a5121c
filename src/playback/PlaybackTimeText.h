#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace parvel {

// Seconds as "hh:mm:ss.hh" (hours not reduced, so 100 hours read 100:00:00.00). Negative, not-finite or
// out-of-range times give the zero text.
inline std::string playbackTimeText(double seconds) {
    const double hundredths = std::round(seconds * 100.0); // halves away from zero
    if (!std::isfinite(hundredths) || hundredths < 0 || hundredths >= 9.2e18) {
        return "00:00:00.00";
    }
    const auto n = static_cast<std::int64_t>(hundredths);
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, n / 360000,
                  (n / 6000) % 60, (n / 100) % 60, n % 100);
    return text;
}

} // namespace parvel
