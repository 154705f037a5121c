#pragma once

#include "app/ParvelMainContent.h"
#include "app/ParvelMessageBoxPresenter.h"
#include "app/ParvelWindowPlacementStore.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QMainWindow;

namespace parvel {

class ParvelUserDefaults;

// The application's delegate: start-up, the one main window of fixed size, the menus, the files the
// desktop hands over (also before the window exists), the window's place, and the diagnostics session.
// It owns the main window and the content controller; the window's tree owns the content's view. What
// it asks of parts built elsewhere (the about panel, the debugging window) it sends as signals. Main
// thread only.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    using MainContentFactory = std::function<std::unique_ptr<ParvelMainContent>()>;
    using MIDIURLs = std::vector<std::filesystem::path>;

    static constexpr int contentWidth = 480;
    static constexpr int contentHeight = 480;

    AppDelegate(MainContentFactory makeMainViewController, ParvelUserDefaults& defaults);
    ~AppDelegate() override;

    // Start-up, in order: icon, menus, main view controller, window at its launch frame, diagnostics
    // session (which may ask a question first), the files queued meanwhile, then launchFinished. The
    // icon's artwork is read once the first frame is on screen.
    void applicationDidFinishLaunching();
    // Runs `work` on this thread once the main window's first frame is on screen (at once when it is),
    // in the order given: start-up work that frame does not need. A window that is not painted soon
    // (hidden or minimised at start) does not hold the work back.
    void whenFirstFrameShown(std::function<void()> work);
    // Saves the frame and ends the session; the application's aboutToQuit calls it.
    void applicationWillTerminate();

    // The desktop's ways of handing over files.
    void openURLs(const QList<QUrl>& urls);
    bool openFile(const QString& path);
    void openFiles(const QStringList& paths);

    // Loads the first supported file, or queues them all while the main window is not ready.
    void openMIDIURLs(const MIDIURLs& urls);
    void openPendingMIDIURLs();
    // A supported extension, or a Standard MIDI File or clip by its first bytes whatever its name.
    [[nodiscard]] static bool isSupportedMIDIURL(const std::filesystem::path& url);

    void saveMainWindowFrame();
    // Send infoRequested and debuggingWindowRequested.
    void showInfo();
    void showDebuggingWindow();
    // Shows the main window and makes it the active one.
    void bringMainWindowToFront();

    QMainWindow* window() const { return window_.get(); }
    ParvelMainContent* mainViewController() const { return mainViewController_.get(); }
    const MIDIURLs& pendingMIDIURLs() const { return pendingMIDIURLs_; }
    ParvelMessageBoxPresenter& alertPresenter() { return alertPresenter_; }

signals:
    // "About Parvel", "Get Info" and "Parvel Help": the about panel.
    void infoRequested();
    // "Debugging Window" (the Debug menu exists only with diagnostics on).
    void debuggingWindowRequested();
    // The last step of applicationDidFinishLaunching: the window and its controller are in place.
    void launchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void installRuntimeAppIcon();
    void installMenu();
    void firstFrameShown();
    // Once, at launch, when the window manager's frame is first known: moves the window so that the
    // whole frame lies on the screen area that best matches it.
    void fitFrameOntoScreen();

    MainContentFactory makeMainViewController_;
    ParvelMessageBoxPresenter alertPresenter_;
    std::unique_ptr<ParvelMainContent> mainViewController_;
    std::unique_ptr<QMainWindow> window_;
    MIDIURLs pendingMIDIURLs_;
    ParvelWindowPlacementStore windowPlacementStore_;
    bool frameFitted_ = false;
    bool firstFramePainted_ = false;
    bool firstFrameShown_ = false;
    QTimer firstFrameWait_; // the longest the work after the first frame waits for it
    std::vector<std::function<void()>> afterFirstFrame_;
};

} // namespace parvel
