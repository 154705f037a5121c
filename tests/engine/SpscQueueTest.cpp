#include "engine/SpscQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace parvel {
namespace {

// A small ring, so producer and consumer lap each other all the time and meet at full and empty.
TEST(SpscQueue, TwoThreadsPassMillionsOfValuesInOrderAndNoneIsLostOrDoubled) {
    constexpr std::uint64_t count = 4'000'000;
    auto queue = std::make_unique<SpscQueue<std::uint64_t, 64>>();
    std::thread producer([&] {
        for (std::uint64_t i = 0; i < count;) {
            std::uint64_t value = i;
            if (queue->push(value)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint64_t received = 0;
    std::uint64_t outOfOrder = 0;
    while (received < count) {
        if (auto value = queue->pop()) {
            outOfOrder += *value != received ? 1 : 0;
            ++received;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(received, count);
    EXPECT_TRUE(queue->empty());
    EXPECT_FALSE(queue->pop());
}

TEST(SpscQueue, AFullQueueRefusesAndLeavesTheValueAlone) {
    SpscQueue<std::unique_ptr<int>, 2> queue;
    auto a = std::make_unique<int>(1);
    auto b = std::make_unique<int>(2);
    auto c = std::make_unique<int>(3);
    EXPECT_TRUE(queue.push(a));
    EXPECT_TRUE(queue.push(b));
    EXPECT_FALSE(queue.push(c));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, 3);
    EXPECT_EQ(**queue.pop(), 1);
    EXPECT_TRUE(queue.push(c));
    EXPECT_EQ(**queue.pop(), 2);
    EXPECT_EQ(**queue.pop(), 3);
    EXPECT_FALSE(queue.pop());
}

} // namespace
} // namespace parvel
