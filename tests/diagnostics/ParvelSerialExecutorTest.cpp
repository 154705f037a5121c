#include "diagnostics/ParvelSerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace parvel {
namespace {

TEST(ParvelSerialExecutor, RunsJobsOneAtATimeInSubmissionOrderOffTheCallingThread) {
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        ParvelSerialExecutor executor;
        EXPECT_FALSE(executor.isCurrent());
        for (int i = 0; i < 500; ++i) {
            executor.submit([&, i] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                if (i % 100 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                running.fetch_sub(1);
            });
        }
        // The destructor carries out what is still queued.
    }
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(ParvelSerialExecutor, WaitUntilIdleReturnsAfterEveryEarlierJob) {
    ParvelSerialExecutor executor;
    int done = 0;
    for (int i = 0; i < 3; ++i) {
        executor.submit([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ++done;
        });
    }
    executor.waitUntilIdle();
    EXPECT_EQ(done, 3);

    // From inside a job it cannot wait for itself, and must not hang.
    bool insideReturned = false;
    executor.submit([&] {
        EXPECT_TRUE(executor.isCurrent());
        executor.waitUntilIdle();
        insideReturned = true;
    });
    executor.waitUntilIdle();
    EXPECT_TRUE(insideReturned);
}

TEST(ParvelSerialExecutor, JobsMaySubmitFollowUpJobs) {
    std::vector<int> order;
    ParvelSerialExecutor executor;
    // The first job waits until the second is queued, so its follow-up is queued after both.
    std::promise<void> secondQueued;
    executor.submit([&, queued = secondQueued.get_future().share()] {
        queued.wait();
        order.push_back(1);
        executor.submit([&] { order.push_back(3); });
    });
    executor.submit([&] { order.push_back(2); });
    secondQueued.set_value();
    executor.waitUntilIdle();
    executor.waitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace parvel
