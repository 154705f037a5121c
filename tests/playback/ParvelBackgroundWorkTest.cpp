#include "playback/ParvelBackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvel {
namespace {

void settle(QThreadPool& pool) {
    pool.waitForDone();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The value is made on a worker and arrives on the context's thread; a throw arrives as nothing; a
// destroyed context receives nothing.
TEST(ParvelBackgroundWorkTest, DeliversTheValueOnTheContextsThreadOrNothing) {
    QThreadPool pool;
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

} // namespace
} // namespace parvel
