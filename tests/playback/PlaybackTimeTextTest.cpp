/*
 * Runs playbackTimeText over a table of seconds and expected texts, from plain times to negative,
 * non-finite and huge input.
 */
#include "playback/PlaybackTimeText.h"

#include <gtest/gtest.h>

#include <limits>

namespace parvel {
namespace {

TEST(PlaybackTimeText, FormatsHoursMinutesSecondsHundredths) {
    // 59.995 must carry into the minute, and hours may grow past two digits, as in 100:00:00.00.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00.00"},
        {61.234, "00:01:01.23"},
        {59.995, "00:01:00.00"},
        {3723.5, "01:02:03.50"},
        {360000, "100:00:00.00"},
        {0.005, "00:00:00.01"},
        {-1, "00:00:00.00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00.00"},
        {std::numeric_limits<double>::infinity(), "00:00:00.00"},
        {1e300, "00:00:00.00"},
    };
    for (const auto& [seconds, text] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(playbackTimeText(seconds), text);
    }
}

} // namespace
} // namespace parvel
