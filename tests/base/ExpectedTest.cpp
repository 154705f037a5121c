#include "base/Expected.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace parvel {
namespace {

struct TestError {
    int code = 0;
    std::string text;
};

TEST(Expected, HoldsAValueOrAnError) {
    const Expected<int, TestError> value = 7;
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(value.value(), 7);

    const Expected<int, TestError> failure = TestError{3, "no"};
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().code, 3);
    EXPECT_EQ(failure.error().text, "no");
}

TEST(Expected, MovesAMoveOnlyValueOut) {
    Expected<std::unique_ptr<int>, TestError> made = std::make_unique<int>(5);
    std::unique_ptr<int> taken = std::move(made).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 5);
}

TEST(Expected, VoidIsSuccessUntilGivenAnError) {
    const Expected<void, TestError> success;
    EXPECT_TRUE(success.hasValue());
    EXPECT_TRUE(static_cast<bool>(success));

    const Expected<void, TestError> failure = TestError{1, "disk full"};
    ASSERT_FALSE(failure.hasValue());
    EXPECT_EQ(failure.error().text, "disk full");
}

} // namespace
} // namespace parvel
