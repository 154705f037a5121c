#include "app/AppDelegate.h"

#include "AppTestSupport.h"
#include "FakeMainContent.h"
#include "app/ParvelWindowPlacementStore.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>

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
        delegate = std::make_unique<AppDelegate>([this] { return std::make_unique<FakeMainContent>(calls); },
                                                 defaults);
        QObject::connect(delegate.get(), &AppDelegate::infoRequested, delegate.get(),
                         [this] { calls.push_back("about"); });
        QObject::connect(delegate.get(), &AppDelegate::debuggingWindowRequested, delegate.get(),
                         [this] { calls.push_back("debug"); });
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
    // The icon's artwork is read once the first frame is on screen.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }));
    EXPECT_THAT(calls, IsEmpty());
}

// What the first frame does not need (the icon's artwork, and whatever else asks) comes after it, in
// the order asked; a window that is not painted at start does not hold it back.
TEST_F(AppDelegateTest, StartUpWorkTheFirstFrameDoesNotNeedWaitsForItInOrder) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "hidden at once");
        QApplication::setWindowIcon(QIcon());
        AppDelegate& app = makeDelegate();
        std::vector<std::string> order;
        app.applicationDidFinishLaunching();
        EXPECT_TRUE(QApplication::windowIcon().isNull());
        app.whenFirstFrameShown([&] {
            const bool exposed = app.window()->windowHandle() && app.window()->windowHandle()->isExposed();
            order.push_back(std::string(exposed ? "on screen" : "not on screen") +
                            (QApplication::windowIcon().isNull() ? ", no icon" : ", icon"));
        });
        app.whenFirstFrameShown([&] { order.push_back("second"); });
        if (!shown) {
            app.window()->hide();
        }
        EXPECT_THAT(order, IsEmpty());

        ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
        EXPECT_THAT(order, ElementsAre(shown ? "on screen, icon" : "not on screen, icon", "second"));
        app.whenFirstFrameShown([&] { order.push_back("later"); });
        EXPECT_EQ(order.back(), "later");
    }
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
    // The launch's last step, after the queued files: what is connected then finds the song loading.
    QObject::connect(&app, &AppDelegate::launchFinished, &app, [this] { calls.push_back("launchFinished"); });
    app.applicationDidFinishLaunching();
    EXPECT_THAT(linesFrom(before + 3),
                ElementsAre("Opening queued MIDI URL(s) | AppDelegate.openPendingMIDIURLs\n",
                            "Evaluating 3 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                            "Loading a.MID | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(calls, ElementsAre("load /songs/a.MID", "launchFinished"));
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

// The desktop hands over a clip by its content type; without a clip's extension it still opens, as does a
// Standard MIDI File with any name. What is neither is refused by its first bytes.
TEST_F(AppDelegateTest, FilesHandedOverAreTakenByTheirFirstBytesWhateverTheirName) {
    const QString folder = testing::freshSandboxPath(QStringLiteral("handed-over"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString clip = folder + QStringLiteral("/clip-without-extension");
    const QString song = folder + QStringLiteral("/song.download");
    const QString text = folder + QStringLiteral("/notes");
    testing::writeFile(clip, std::string("SMF2CLIP\0\0\0\0", 12));
    testing::writeFile(song, std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14));
    testing::writeFile(text, "MIDI notes, in words");

    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    const std::size_t before = log.lines.size();
    app.openFiles({text, clip});
    app.openURLs({QUrl::fromLocalFile(song)});
    app.openFile(text);

    EXPECT_THAT(
        linesFrom(before),
        ElementsAre("User Action: Opened Parvel with 2 file(s) | AppDelegate.application(_:openFiles:)\n",
                    "Evaluating 2 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                    "Loading clip-without-extension | AppDelegate.openMIDIURLs\n",
                    "User Action: Opened Parvel from the desktop with 1 URL(s) | "
                    "AppDelegate.application(_:open:)\n",
                    "Evaluating 1 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                    "Loading song.download | AppDelegate.openMIDIURLs\n",
                    "User Action: Opened Parvel with file " + text.toStdString() +
                        " | AppDelegate.application(_:openFile:)\n",
                    "Evaluating 1 incoming URL(s) | AppDelegate.openMIDIURLs\n",
                    "No supported MIDI URLs found | AppDelegate.openMIDIURLs\n"));
    EXPECT_THAT(calls, ElementsAre("load " + clip.toStdString(), "load " + song.toStdString()));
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

// The window manager's frame (the offscreen platform draws one too) is known only once the window shows;
// then the whole framed window is pulled onto the screen.
TEST_F(AppDelegateTest, AFrameSavedAtTheScreensCornerOpensWithTheWholeFrameOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    defaults.setString(
        ParvelWindowPlacementStore::frameKey,
        ParvelWindowPlacementStore::text(QRectF(screen.right() - 100, screen.bottom() - 100, 482, 521)));
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    QCoreApplication::processEvents();

    const QRect frame = app.window()->frameGeometry();
    ASSERT_GT(frame.height(), app.window()->height()) << "no frame to fit";
    EXPECT_EQ(frame.bottomRight(), screen.bottomRight());
    EXPECT_EQ(defaults.stringForKey(ParvelWindowPlacementStore::frameKey).value_or("<none>"),
              ParvelWindowPlacementStore::text(QRectF(frame)));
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

// The debugging window is a plain window, the about panel a dialog without a minimise button; with either
// in front the application's commands still answer their keys, the main window's own do not.
TEST_F(AppDelegateTest, ApplicationCommandsAnswerFromEveryWindowTheMainWindowsOnlyFromIt) {
    AppDelegate& app = makeDelegate();
    app.applicationDidFinishLaunching();
    QWidget debugWindow(nullptr, Qt::Window);
    QDialog aboutPanel(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                    Qt::CustomizeWindowHint);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* call;
    };
    const Press presses[] = {
        {Qt::Key_I, Qt::ControlModifier, "about"},        {Qt::Key_B, Qt::ControlModifier, "debug"},
        {Qt::Key_Question, Qt::ControlModifier, "about"}, {Qt::Key_Space, Qt::NoModifier, nullptr},
        {Qt::Key_R, Qt::ControlModifier, nullptr},        {Qt::Key_Period, Qt::ControlModifier, nullptr},
        {Qt::Key_O, Qt::ControlModifier, nullptr}};
    for (QWidget* front : {static_cast<QWidget*>(&debugWindow), static_cast<QWidget*>(&aboutPanel)}) {
        SCOPED_TRACE(front == &debugWindow ? "debugging window" : "about panel");
        front->show();
        front->activateWindow();
        QApplication::setActiveWindow(front);
        ASSERT_TRUE(QTest::qWaitForWindowActive(front));
        for (const Press& press : presses) {
            calls.clear();
            QTest::keyClick(front, press.key, press.modifiers);
            EXPECT_THAT(calls, press.call ? std::vector<std::string>{press.call} : std::vector<std::string>{})
                << QKeySequence(press.key | press.modifiers).toString().toStdString();
        }
        // Ctrl+M minimises the window in front when it can be minimised at all.
        QTest::keyClick(front, Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(front->isMinimized(), front == &debugWindow);
        EXPECT_FALSE(app.window()->isMinimized());
        front->hide();
    }
}

} // namespace
} // namespace parvel
