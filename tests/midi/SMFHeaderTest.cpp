#include "midi/SMFHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvel {
namespace {

struct HeaderFaultCase {
    std::string name;
    Bytes data;
    SMFHeaderError::Kind kind;
};

class SMFHeaderFault : public ::testing::TestWithParam<HeaderFaultCase> {};

TEST_P(SMFHeaderFault, IsRefusedWithItsKind) {
    const auto header = SMFHeader::read(GetParam().data);
    ASSERT_FALSE(header.hasValue());
    EXPECT_EQ(header.error().kind, GetParam().kind);
    EXPECT_FALSE(header.error().description.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SMFHeaderFault,
    ::testing::Values(HeaderFaultCase{"Empty", {}, SMFHeaderError::Kind::tooShort},
                      HeaderFaultCase{"ThirteenBytes",
                                      {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0},
                                      SMFHeaderError::Kind::tooShort},
                      HeaderFaultCase{"OtherChunk",
                                      {'M', 'T', 'r', 'k', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0},
                                      SMFHeaderError::Kind::missingHeaderChunk},
                      HeaderFaultCase{"LengthSeven",
                                      {'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 1, 0, 1, 1, 0xE0, 0},
                                      SMFHeaderError::Kind::badHeaderLength}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(SMFHeader, ReadsTheFieldsOfAnyFormatAndWritesThemBack) {
    const Bytes data{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0x01, 0x02, 0xE7, 0x28, 'M', 'T', 'r', 'k'};
    const auto header = SMFHeader::read(data);
    ASSERT_TRUE(header.hasValue());
    EXPECT_EQ(header->format, 2);
    EXPECT_EQ(header->trackCount, 0x0102);
    EXPECT_EQ(header->division, 0xE728);
    EXPECT_FALSE(header->hasPlayableFormat());
    EXPECT_TRUE(header->hasTimeCodeDivision());

    Bytes written;
    header->append(written);
    EXPECT_EQ(written, Bytes(data.begin(), data.begin() + SMFHeader::size));
}

} // namespace
} // namespace parvel
