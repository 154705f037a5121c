#include "midi/SMFByteCodec.h"

#include <gtest/gtest.h>

#include <random>

namespace parvel {
namespace {

using namespace SMFByteCodec;

struct VarLenCase {
    std::uint32_t value;
    Bytes bytes;
};

class VarLenEncoding : public ::testing::TestWithParam<VarLenCase> {};

TEST_P(VarLenEncoding, AppendsExpectedBytesAndReadsBack) {
    const auto& c = GetParam();
    Bytes out;
    appendVarLen(c.value, out);
    EXPECT_EQ(out, c.bytes);
    std::int64_t offset = 0;
    const auto read = readVarLen(out, offset, static_cast<std::int64_t>(out.size()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.value);
    EXPECT_EQ(offset, static_cast<std::int64_t>(out.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, VarLenEncoding,
                         ::testing::Values(VarLenCase{0, {0x00}}, VarLenCase{0x7F, {0x7F}},
                                           VarLenCase{0x80, {0x81, 0x00}}, VarLenCase{0x3FFF, {0xFF, 0x7F}},
                                           VarLenCase{0x4000, {0x81, 0x80, 0x00}},
                                           VarLenCase{0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}));

TEST(SMFByteCodec, AppendVarLenDoesNotCapLargeValues) {
    Bytes out;
    appendVarLen(0x10000000, out);
    EXPECT_EQ(out, (Bytes{0x81, 0x80, 0x80, 0x80, 0x00}));
}

TEST(SMFByteCodec, ReadVarLenRejectsMalformedQuantities) {
    const Bytes fiveBytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    std::int64_t offset = 0;
    EXPECT_FALSE(readVarLen(fiveBytes, offset, 5).has_value());

    const Bytes unfinished{0x81, 0x00};
    offset = 0;
    EXPECT_FALSE(readVarLen(unfinished, offset, 1).has_value()) << "limit reached while bit 7 is set";

    offset = 1;
    EXPECT_FALSE(readVarLen(unfinished, offset, 1).has_value());
    EXPECT_EQ(offset, 1) << "nothing is read when the offset is at the limit";

    // A limit beyond the buffer stops at the buffer's end: a quantity that fits reads whole, one the
    // buffer cuts off is refused.
    offset = 0;
    const auto fits = readVarLen(unfinished, offset, 10);
    ASSERT_TRUE(fits.has_value()) << "limit beyond the buffer";
    EXPECT_EQ(*fits, 0x80u);
    EXPECT_EQ(offset, 2);
    const Bytes cut{0x81};
    offset = 0;
    EXPECT_FALSE(readVarLen(cut, offset, 10).has_value());
    EXPECT_LE(offset, 1) << "never past the buffer";
}

TEST(SMFByteCodec, FixedWidthIntegers) {
    Bytes out;
    appendU32(6, out);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 6}));
    EXPECT_EQ(readU32(out, 0), 6u);
    out.clear();
    appendU16(480, out);
    EXPECT_EQ(out, (Bytes{0x01, 0xE0}));
    EXPECT_EQ(readU16(out, 0), 480);
    EXPECT_EQ(readU16(out, 1), 0xE000) << "bytes past the end read as 0";
}

TEST(SMFByteCodec, SeededRandomVarLenRoundTrip) {
    std::mt19937 rng(1234);
    for (int i = 0; i < 10000; ++i) {
        const std::uint32_t value = rng() & 0x0FFFFFFF;
        Bytes out{0x55};
        appendVarLen(value, out);
        std::int64_t offset = 1;
        const auto read = readVarLen(out, offset, static_cast<std::int64_t>(out.size()));
        ASSERT_TRUE(read.has_value()) << value;
        ASSERT_EQ(*read, value);
        ASSERT_EQ(offset, static_cast<std::int64_t>(out.size()));
    }
}

} // namespace
} // namespace parvel
