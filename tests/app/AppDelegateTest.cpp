#include "app/AppDelegate.h"

#include "AppTestSupport.h"
#include "FakeMainContent.h"
#include "app/ParvelWindowPlacementStore.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace parvel {
namespace {

using ::testing::ElementsAre;
using testing::FakeMainContent;
using ::testing::IsEmpty;
using testing::RecordingLogWindow;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParvelBundleInformation information;
        information.setValue("CFBundleIdentifier", std::string("org.halvern.parvel"));
        information.setValue("ParvelDiagnosticsEnabled", true);
        ParvelBundleInformation::setMainForTesting(information);
        ParvelBetaLog::shared().setDebugWindowSink(&log);
    }

    void TearDown() override {
        delegate.reset();
        ParvelBetaLog::shared().setDebugWindowSink(nullptr);
        ParvelBundleInformation::setMainForTesting(std::nullopt);
    }

    AppDelegate& makeDelegate() {
        delegate = std::make_unique<AppDelegate>(
            [this] { return std::make_unique<FakeMainContent>(calls); }, defaults,
            AppDelegateHooks{[this] { calls.push_back("about"); }, [this] { calls.push_back("debug"); }});
        return *delegate;
    }

    // The log lines from `from` on.
    std::vector<std::string> linesFrom(std::size_t from) const {
        return {log.lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.lines.size())),
                log.lines.end()};
    }

    RecordingLogWindow log;
    std::vector<std::string> calls;
    ParvelUserDefaults defaults{testing::freshSandboxPath(QStringLiteral("defaults")) +
                                QStringLiteral(".ini")};
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartUpLogsItsStepsAndOpensAFixedWindowTitledParvel) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();

    EXPECT_THAT(
        log.lines,
        ElementsAre("Application launch procedure started | AppDelegate.applicationDidFinishLaunching\n",
                    "Installing runtime app icon if available | AppDelegate.installRuntimeAppIcon\n",
                    "Building application menus | ParvelMenuBuilder.install\n"));
    QMainWindow* window = app.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Parvel"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->centralWidget(), app.mainViewController()->view());
    EXPECT_EQ(window->centralWidget()->size(), QSize(480, 480));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_THAT(calls, IsEmpty());
}

TEST_F(AppDelegateTest, FilesBeforeStartUpAreQueuedInOrderAndOnlyTheFirstLoadsAfterIt) {
    AppDelegate& app = makeDelegate();
    app.openFiles({QStringLiteral("/songs/a.MID"), QStringLiteral("/songs/notes.txt"),
                   QStringLiteral("/songs/b.midi2")});
    app.openURLs({QUrl::fromLocalFile(QStringLiteral("/songs/c.smf2")),
                  QUrl(QStringLiteral("https://example.org/d.mid"))});

    EXPECT_THAT(
        log.lines,
        ElementsAre(
            "User Action: Opened Parvel with 3 file(s) | AppDelegate.application(_:openFiles:)\n",
            "Evaluating 3 incoming URL(s) | AppDelegate.openMIDIURLs\n",
            "Main window not ready; queued MIDI URLs | AppDelegate.openMIDIURLs\n",
            "User Action: Opened Parvel from the desktop with 2 URL(s) | AppDelegate.application(_:open:)\n",
            "Evaluating 2 incoming URL(s) | AppDelegate.openMIDIURLs\n",
            "Main window not ready; queued MIDI URLs | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(app.pendingMIDIURLs(), ElementsAre("/songs/a.MID", "/songs/b.midi2", "/songs/c.smf2"));
    EXPECT_THAT(calls, IsEmpty());

    const std::size_t before = log.lines.size();
    app.applicationDidFinishLaunching();
    EXPECT_THAT(linesFrom(before + 3),
                ElementsAre("Opening queued MIDI URL(s) | AppDelegate.openPendingMIDIURLs\n",
                            "Evaluating 3 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                            "Loading a.MID | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(calls, ElementsAre("load /songs/a.MID"));
    EXPECT_THAT(app.pendingMIDIURLs(), IsEmpty());
}

TEST_F(AppDelegateTest, OnlyUnsupportedFilesLoadNothingAndLeaveTheQueueAlone) {
    AppDelegate& app = makeDelegate();
    app.openFiles({QStringLiteral("/songs/first.mid")});
    const std::size_t before = log.lines.size();
    app.openFile(QStringLiteral("/songs/cover.png"));
    app.openMIDIURLs({"/songs/no-extension", "/songs/mid"});

    EXPECT_THAT(
        linesFrom(before),
        ElementsAre(
            "User Action: Opened Parvel with file /songs/cover.png | AppDelegate.application(_:openFile:)\n",
            "Evaluating 1 incoming URL(s) | AppDelegate.openMIDIURLs\n",
            "No supported MIDI URLs found | AppDelegate.openMIDIURLs\n",
            "Evaluating 2 incoming URL(s) | AppDelegate.openMIDIURLs\n",
            "No supported MIDI URLs found | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(app.pendingMIDIURLs(), ElementsAre("/songs/first.mid"));
}

TEST_F(AppDelegateTest, FilesWhileRunningLoadTheFirstSupportedOneAtOnce) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    app.window()->showMinimized();
    const std::size_t before = log.lines.size();
    app.openFiles(
        {QStringLiteral("/x/readme.txt"), QStringLiteral("/x/one.clip"), QStringLiteral("/x/two.mid")});

    EXPECT_THAT(
        linesFrom(before),
        ElementsAre("User Action: Opened Parvel with 3 file(s) | AppDelegate.application(_:openFiles:)\n",
                    "Evaluating 3 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                    "Loading one.clip | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(calls, ElementsAre("load /x/one.clip"));
    EXPECT_THAT(app.pendingMIDIURLs(), IsEmpty());
    EXPECT_FALSE(app.window()->isMinimized());
}

TEST_F(AppDelegateTest, MovingTheMainWindowSavesItsFrameAndOtherWindowsSaveNothing) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    defaults.removeKey(ParvelWindowPlacementStore::frameKey);

    QWidget other;
    other.show();
    other.move(300, 310);
    QCoreApplication::processEvents();
    EXPECT_FALSE(defaults.hasKey(ParvelWindowPlacementStore::frameKey));

    app.window()->move(120, 130);
    QCoreApplication::processEvents();
    const QRect frame = app.window()->frameGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(120, 130));
    EXPECT_EQ(defaults.stringForKey(ParvelWindowPlacementStore::frameKey).value_or("<none>"),
              ParvelWindowPlacementStore::text(QRectF(frame)));

    // A new window opens where the last one was.
    delegate.reset();
    AppDelegate& again = makeDelegate();
    again.applicationDidFinishLaunching();
    EXPECT_EQ(again.window()->frameGeometry().topLeft(), QPoint(120, 130));
}

TEST_F(AppDelegateTest, QuittingSavesTheFrame) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    defaults.removeKey(ParvelWindowPlacementStore::frameKey);
    app.applicationWillTerminate();
    EXPECT_EQ(defaults.stringForKey(ParvelWindowPlacementStore::frameKey).value_or("<none>"),
              ParvelWindowPlacementStore::text(QRectF(app.window()->frameGeometry())));
}

TEST_F(AppDelegateTest, MenuCommandsReachTheContentAndTheHooks) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    QMenuBar* bar = app.window()->menuBar();
    const auto trigger = [bar](const QString& menuTitle, const QString& itemTitle) {
        for (QAction* menuAction : bar->actions()) {
            if (menuAction->menu() && menuAction->menu()->title() == menuTitle) {
                for (QAction* item : menuAction->menu()->actions()) {
                    if (item->text() == itemTitle) {
                        item->trigger();
                        return;
                    }
                }
            }
        }
        ADD_FAILURE() << "no item " << itemTitle.toStdString() << " in " << menuTitle.toStdString();
    };
    trigger(QStringLiteral("File"), QStringLiteral("Open MIDI File..."));
    trigger(QStringLiteral("Transport"), QStringLiteral("Play/Pause"));
    trigger(QStringLiteral("Transport"), QStringLiteral("Return to Zero"));
    trigger(QStringLiteral("Transport"), QStringLiteral("Stop"));
    trigger(QStringLiteral("Parvel"), QStringLiteral("About Parvel"));
    trigger(QStringLiteral("Parvel"), QStringLiteral("Get Info"));
    trigger(QStringLiteral("Help"), QStringLiteral("Parvel Help"));
    trigger(QStringLiteral("Debug"), QStringLiteral("Debugging Window"));
    EXPECT_THAT(calls,
                ElementsAre("openFile", "playPause", "rtz", "stop", "about", "about", "about", "debug"));

    calls.clear();
    app.window()->activateWindow();
    QApplication::setActiveWindow(app.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window()));
    QTest::keyClick(app.window(), Qt::Key_Space);
    QTest::keyClick(app.window(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(app.window(), Qt::Key_Period, Qt::ControlModifier);
    QTest::keyClick(app.window(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(app.window(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_THAT(calls, ElementsAre("playPause", "rtz", "stop", "openFile", "debug"));

    trigger(QStringLiteral("Parvel"), QStringLiteral("Hide Parvel"));
    EXPECT_TRUE(app.window()->isMinimized());
    trigger(QStringLiteral("Window"), QStringLiteral("Bring All to Front"));
    EXPECT_FALSE(app.window()->isMinimized());
}

} // namespace
} // namespace parvel
