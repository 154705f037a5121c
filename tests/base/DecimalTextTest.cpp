#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace parvel {
namespace {

TEST(DecimalText, PositionalFromOneTenThousandthUpTo1e16) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {100000.0, "100000"},
        {1234567.0, "1234567"},
        {12.5, "12.5"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {9999999999999998.0, "9999999999999998"},
        {86400.0 * 365 * 1000, "31536000000"},
        {0.00001, "1e-05"},
        {1e16, "1e+16"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decimalText(c.value), c.text);
    }
}

TEST(DecimalText, ReadsBackAsTheSameDouble) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> exponent(-6.0, 17.0);
    for (int i = 0; i < 5000; ++i) {
        const double value = std::pow(10.0, exponent(rng));
        const std::string text = decimalText(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        EXPECT_EQ(text.find('e') == std::string::npos, value >= 1e-4 && value < 1e16) << text;
    }
}

} // namespace
} // namespace parvel
