#include "playback/ParvelBackgroundWork.h"
#include "support/DescriptorHeadroom.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvel {
namespace {

// Every hand-off of the finished work is queued once the pool is idle; this runs them.
void settle(QThreadPool& pool) {
    pool.waitForDone();
    QCoreApplication::sendPostedEvents();
}

// The value is made on a worker and arrives on the context's thread; a throw arrives as nothing; a
// destroyed context receives nothing.
TEST(ParvelBackgroundWorkTest, DeliversTheValueOnTheContextsThreadOrNothing) {
    // One worker: the values arrive in the order they were asked for.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    struct Arrival {
        std::optional<std::string> value;
        bool onContextThread;
    };
    std::vector<Arrival> arrivals;
    bool madeOnContextThread = true;
    QObject context;
    const auto record = [&](std::optional<std::string> value) {
        arrivals.push_back({std::move(value), QThread::currentThread() == context.thread()});
    };

    ParvelBackgroundWork::deliver<std::string>(
        [&] {
            madeOnContextThread = QThread::currentThread() == context.thread();
            return std::string("made");
        },
        context, record, &pool);
    ParvelBackgroundWork::deliver<std::string>(
        []() -> std::string { throw std::runtime_error("out of memory"); }, context, record, &pool);
    EXPECT_TRUE(arrivals.empty()); // never before the event loop runs
    settle(pool);
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_FALSE(madeOnContextThread);
    for (const Arrival& arrival : arrivals) {
        EXPECT_TRUE(arrival.onContextThread);
    }
    EXPECT_EQ(arrivals[0].value, "made");
    EXPECT_EQ(arrivals[1].value, std::nullopt);

    arrivals.clear();
    auto gone = std::make_unique<QObject>();
    ParvelBackgroundWork::deliver<std::string>([] { return std::string("late"); }, *gone, record, &pool);
    gone.reset();
    settle(pool);
    EXPECT_TRUE(arrivals.empty());
}

// With hardly a descriptor left, ten thousand jobs still run on workers and all their values arrive.
TEST(ParvelBackgroundWorkTest, NeedsNoDescriptorPerJob) {
    // The pool's threads, which take descriptors of their own, are started beforehand and kept.
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    pool.setExpiryTimeout(-1);
    std::latch bothStarted(2);
    for (int i = 0; i < 2; ++i) {
        pool.start([&] { bothStarted.arrive_and_wait(); });
    }
    pool.waitForDone();
    std::optional<testing::DescriptorHeadroom> headroom(std::in_place, 2);
    ASSERT_TRUE(headroom->applied());

    constexpr int jobs = 10'000;
    std::atomic<int> madeOnContextThread = 0;
    long long sum = 0;
    int arrived = 0;
    QObject context;
    for (int i = 0; i < jobs; ++i) {
        ParvelBackgroundWork::deliver<int>(
            [&, i] {
                if (QThread::currentThread() == context.thread()) {
                    ++madeOnContextThread;
                }
                return i;
            },
            context,
            [&](std::optional<int> value) {
                ++arrived;
                sum += value.value_or(-1);
            },
            &pool);
    }
    settle(pool);
    headroom.reset();
    EXPECT_EQ(madeOnContextThread, 0);
    EXPECT_EQ(arrived, jobs);
    EXPECT_EQ(sum, static_cast<long long>(jobs) * (jobs - 1) / 2);
}

} // namespace
} // namespace parvel
