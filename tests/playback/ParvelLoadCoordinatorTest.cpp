#include "playback/ParvelLoadCoordinator.h"

#include "PlaybackTestSupport.h"
#include "playback/ParvelBackgroundLoad.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ParvelLoadCoordinatorTest, OnlyTheNewestGenerationIsCurrent) {
    ParvelLoadCoordinator coordinator;
    const auto first = coordinator.begin();
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(coordinator.isCurrent(first));
    const auto second = coordinator.begin();
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(coordinator.isCurrent(first));
    EXPECT_TRUE(coordinator.isCurrent(second));
    EXPECT_FALSE(coordinator.isCurrent(0));

    coordinator.cancel();
    EXPECT_FALSE(coordinator.isCurrent(second));
    EXPECT_EQ(coordinator.begin(), 4);
}

TEST(ParvelLoadCoordinatorTest, StoredTaskIsCancelledByBeginCancelAndDestruction) {
    ParvelLoadTask superseded, cleared, leftRunning, newest;
    {
        ParvelLoadCoordinator coordinator;
        (void)coordinator.begin();
        coordinator.store(superseded);
        (void)coordinator.begin();
        EXPECT_TRUE(superseded.isCancelled());
        coordinator.store(cleared);
        EXPECT_FALSE(cleared.isCancelled());

        coordinator.cancel();
        EXPECT_TRUE(cleared.isCancelled());
        coordinator.cancel(); // nothing stored any more

        (void)coordinator.begin();
        coordinator.store(leftRunning);
        coordinator.store(newest); // the first is forgotten, not cancelled
        EXPECT_FALSE(leftRunning.isCancelled());
        EXPECT_FALSE(newest.isCancelled());
    }
    EXPECT_TRUE(newest.isCancelled());
    EXPECT_FALSE(leftRunning.isCancelled());
    EXPECT_TRUE(superseded.stopToken().stop_requested());
}

// A load whose worker waits until the test lets it go, and reports whether it saw the stop request.
class HeldLoad {
public:
    explicit HeldLoad(ParvelLoadOutcome outcome) : outcome_(std::move(outcome)) {}

    ParvelBackgroundLoad::Work work() {
        return [this](std::stop_token stop) {
            started_.release();
            release_.acquire();
            sawStop = stop.stop_requested();
            return outcome_;
        };
    }
    void waitUntilStarted() { started_.acquire(); }
    void release() { release_.release(); }

    bool sawStop = false;

private:
    ParvelLoadOutcome outcome_;
    std::binary_semaphore started_{0}, release_{0};
};

ParvelLoadedFile loadedFile(const std::string& name) {
    ParvelLoadedFile file;
    file.fileName = name;
    return file;
}

std::string describe(const ParvelLoadResult& result) {
    return result ? "loaded " + result.value().fileName : "failed " + result.error().diagnosticDescription();
}

// A window's part in the flow: begin, store, and on arrival the generation check.
class LoadFlowTest : public ::testing::Test {
protected:
    void TearDown() override { finish(); }

    void load(ParvelBackgroundLoad::Work work) {
        const auto generation = coordinator.begin();
        coordinator.store(ParvelBackgroundLoad::start(
            std::move(work), *context,
            [this, generation](ParvelLoadResult result) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                if (coordinator.isCurrent(generation)) {
                    applied.push_back(describe(result));
                }
            },
            &pool));
    }

    // Every worker done and every queued delivery run.
    void finish() {
        pool.waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QThreadPool pool;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    ParvelLoadCoordinator coordinator;
    std::vector<std::string> applied;
};

TEST_F(LoadFlowTest, TwoLoadsInARowApplyOnlyTheSecond) {
    HeldLoad first(loadedFile("first.mid"));
    load(first.work());
    first.waitUntilStarted();
    load([](std::stop_token) { return ParvelLoadOutcome(loadedFile("second.mid")); });
    first.release();
    finish();

    EXPECT_TRUE(first.sawStop);
    EXPECT_THAT(applied, ElementsAre("loaded second.mid"));
}

TEST_F(LoadFlowTest, ASupersededLoadThatFinishesLastStillDeliversNothing) {
    HeldLoad first(loadedFile("first.mid"));
    load(first.work());
    first.waitUntilStarted();
    load([](std::stop_token) { return ParvelLoadOutcome(loadedFile("second.mid")); });
    // The second arrives while the first still waits.
    const QDeadlineTimer deadline(10000);
    while (applied.empty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_THAT(applied, ElementsAre("loaded second.mid"));

    first.release();
    finish();
    EXPECT_THAT(applied, ElementsAre("loaded second.mid"));
}

TEST_F(LoadFlowTest, ClearDuringALoadCancelsIt) {
    for (auto outcome : {ParvelLoadOutcome(loadedFile("song.mid")),
                         ParvelLoadOutcome(ParvelLoadError::malformedMIDIData("no header"))}) {
        HeldLoad held(outcome);
        load(held.work());
        held.waitUntilStarted();
        coordinator.cancel();
        held.release();
        finish();
        EXPECT_TRUE(held.sawStop);
    }
    EXPECT_THAT(applied, IsEmpty());
}

TEST_F(LoadFlowTest, ResultArrivedButNotYetRunWhenClearedIsDropped) {
    load([](std::stop_token) { return ParvelLoadOutcome(loadedFile("song.mid")); });
    pool.waitForDone(); // the delivery is queued, not run
    coordinator.cancel();
    finish();
    EXPECT_THAT(applied, IsEmpty());
}

TEST_F(LoadFlowTest, CancelledOutcomeAndDestroyedContextDeliverNothing) {
    load([](std::stop_token) { return ParvelLoadOutcome(ParvelLoadCancelled{}); });
    finish();

    HeldLoad held(loadedFile("song.mid"));
    load(held.work());
    held.waitUntilStarted();
    context.reset();
    held.release();
    finish();
    EXPECT_FALSE(held.sawStop); // nothing cancelled the task; the window went away
    EXPECT_THAT(applied, IsEmpty());
}

TEST_F(LoadFlowTest, FailuresAndExceptionsArriveAsLoadErrors) {
    load([](std::stop_token) { return ParvelLoadOutcome(ParvelLoadError::unsupportedMIDIFormat(2)); });
    finish();
    load([](std::stop_token) -> ParvelLoadOutcome { throw std::runtime_error("out of memory"); });
    finish();
    EXPECT_THAT(applied,
                ElementsAre("failed " + ParvelLoadError::unsupportedMIDIFormat(2).diagnosticDescription(),
                            "failed Could not prepare MIDI playback: out of memory"));
}

TEST_F(LoadFlowTest, FileLoadRunsTheLoaderOffTheUIThread) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = QDir(folder.path()).filePath("song.mid");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const Bytes smf = testing::drumAndPianoSMF();
    file.write(reinterpret_cast<const char*>(smf.data()), static_cast<qint64>(smf.size()));
    file.close();

    std::vector<ParvelLoadResult> results;
    for (const QString& path : {good, QDir(folder.path()).filePath("missing.mid")}) {
        coordinator.store(ParvelBackgroundLoad::start(
            std::filesystem::path(path.toStdString()), *context,
            [&results](ParvelLoadResult result) { results.push_back(std::move(result)); }, &pool));
        finish();
    }
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0]) << results[0].error().diagnosticDescription();
    EXPECT_EQ(results[0].value().fileName, "song.mid");
    EXPECT_EQ(results[0].value().playbackData, smf);
    ASSERT_FALSE(results[1]);
    EXPECT_EQ(results[1].error().kind(), ParvelLoadError::Kind::unreadableFile);
}

} // namespace
} // namespace parvel
