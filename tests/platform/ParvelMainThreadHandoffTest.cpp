#include "platform/ParvelMainThreadHandoff.h"
#include "support/DescriptorHeadroom.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace parvel {
namespace {

bool onMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the main thread's events until `done` holds, for at most ten seconds.
template <class Condition> bool runUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// Jobs from many threads run on the main thread, only from its event loop, each thread's in the order
// it handed them off; what a worker wrote before the hand-off is there for the job.
TEST(ParvelMainThreadHandoffTest, RunsJobsFromManyThreadsOnTheMainThreadInOrder) {
    constexpr int threads = 8;
    constexpr int jobsPerThread = 500;
    std::vector<std::pair<int, int>> ran;
    bool allOnMainThread = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < jobsPerThread; ++i) {
                auto written = std::make_shared<std::string>(std::to_string(t) + ":" + std::to_string(i));
                ParvelMainThreadHandoff::post([&, t, i, written] {
                    allOnMainThread = allOnMainThread && onMainThread();
                    EXPECT_EQ(*written, std::to_string(t) + ":" + std::to_string(i));
                    ran.emplace_back(t, i);
                });
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(ran.empty()) << "nothing runs before the main thread takes its events";
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(ran.size(), static_cast<std::size_t>(threads * jobsPerThread));
    EXPECT_TRUE(allOnMainThread);
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : ran) {
        ASSERT_EQ(i, next[t]) << "thread " << t;
        ++next[t];
    }
}

// A job keeps its place among the main thread's other posted events, as a queued call would, and, as
// with queued calls, a job that runs a nested event loop lets the jobs behind it run there.
TEST(ParvelMainThreadHandoffTest, KeepsItsPlaceAmongPostedEventsAndRunsInNestedLoops) {
    std::vector<std::string> ran;
    QObject receiver;
    std::thread([&] { ParvelMainThreadHandoff::post([&] { ran.emplace_back("first job"); }); }).join();
    QMetaObject::invokeMethod(
        &receiver, [&] { ran.emplace_back("queued call"); }, Qt::QueuedConnection);
    std::thread([&] {
        ParvelMainThreadHandoff::post([&] {
            ran.emplace_back("nesting job");
            ASSERT_TRUE(runUntil([&] { return ran.size() == 4; }));
            ran.emplace_back("nested loop ended");
        });
        ParvelMainThreadHandoff::post([&] { ran.emplace_back("job behind it"); });
    }).join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"first job", "queued call", "nesting job", "job behind it",
                                             "nested loop ended"}));
}

// A job with a receiver runs only while the receiver lives; the guard is taken on the main thread.
TEST(ParvelMainThreadHandoffTest, DropsAJobWhoseReceiverHasDied) {
    std::vector<std::string> ran;
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    const QPointer<QObject> keptGuard(kept.get());
    const QPointer<QObject> goneGuard(gone.get());
    std::thread([&] {
        ParvelMainThreadHandoff::post(goneGuard, [&] { ran.emplace_back("to the gone receiver"); });
        ParvelMainThreadHandoff::post(keptGuard, [&] { ran.emplace_back("to the kept receiver"); });
        ParvelMainThreadHandoff::post([&] { ran.emplace_back("unguarded"); });
    }).join();
    gone.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"to the kept receiver", "unguarded"}));
}

// However many jobs wait, the hand-off opens no descriptor for them.
TEST(ParvelMainThreadHandoffTest, TakesNoDescriptorPerJob) {
    std::optional<testing::DescriptorHeadroom> headroom(std::in_place, 2);
    ASSERT_TRUE(headroom->applied());

    constexpr int jobs = 10'000;
    int ran = 0;
    std::thread([&] {
        for (int i = 0; i < jobs; ++i) {
            ParvelMainThreadHandoff::post([&] { ++ran; });
        }
    }).join();
    QCoreApplication::sendPostedEvents();
    headroom.reset();
    EXPECT_EQ(ran, jobs);
}

} // namespace
} // namespace parvel
