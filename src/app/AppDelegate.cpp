#include "app/AppDelegate.h"

#include "app/ParvelMenuBuilder.h"
#include "diagnostics/ParvelBetaLog.h"
#include "loader/ParvelMIDIFileSupport.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

namespace parvel {

namespace {

ParvelBetaLog& betaLog() {
    return ParvelBetaLog::shared();
}

// The application's own windows as the window menu treats them: shown or minimised, no menus or tips.
QList<QWidget*> applicationWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog)) {
            windows << widget;
        }
    }
    return windows;
}

std::filesystem::path filePath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

// Posted at the first paint of the main window's content, at low priority: it is taken after the
// paint's flush and whatever the paint itself queued.
const QEvent::Type firstFrameShownEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A window not painted by then (hidden or minimised at start) does not hold the work back.
constexpr int firstFrameWaitMilliseconds = 500;

// The application's icon in every size it is drawn in.
void installApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = QStringLiteral(":/parvel/icons/%1x%1/ParvelAppIcon.png").arg(size);
        if (QFile::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    // Installed, the icon has the desktop entry's name.
    if (icon.isNull()) {
        icon = QIcon::fromTheme(QStringLiteral("parvel"));
    }
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}

} // namespace

AppDelegate::AppDelegate(MainContentFactory makeMainViewController, ParvelUserDefaults& defaults)
    : makeMainViewController_(std::move(makeMainViewController)), windowPlacementStore_(defaults) {
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        application->setQuitOnLastWindowClosed(true);
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
    }
    firstFrameWait_.setSingleShot(true);
    firstFrameWait_.setInterval(firstFrameWaitMilliseconds);
    connect(&firstFrameWait_, &QTimer::timeout, this, [this] { firstFrameShown(); });
}

AppDelegate::~AppDelegate() {
    if (window_) {
        window_->removeEventFilter(this);
    }
    betaLog().setAlertPresenter(nullptr);
    // The controller goes while the window's tree, which owns its views, still holds them.
    mainViewController_.reset();
    window_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    betaLog().function("AppDelegate.applicationDidFinishLaunching", "Application launch procedure started");
    installRuntimeAppIcon();

    window_ = std::make_unique<QMainWindow>(
        nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    installMenu();

    std::unique_ptr<ParvelMainContent> controller = makeMainViewController_();
    QWidget* content = controller->view();
    content->setFixedSize(contentWidth, contentHeight);
    window_->setCentralWidget(content);
    content->installEventFilter(this);
    firstFrameWait_.start();
    window_->setWindowTitle(QStringLiteral("Parvel"));
    // The content is 480 × 480; the menu bar sits above it inside the window.
    const QSize windowSize(contentWidth, contentHeight + window_->menuBar()->sizeHint().height());
    window_->setFixedSize(windowSize);

    // Qt places a window by its outer frame (move) and the frame is what is saved, so a window reopens
    // exactly where it was. The frame's decorations are unknown before it is shown, so the client size
    // stands in for the frame's here, and the framed window is pulled onto the screen once the window
    // manager has framed it (fitFrameOntoScreen). Where the windowing system places windows itself the
    // request is still made and the frame still saved.
    const QRectF launchFrame = windowPlacementStore_.launchFrame(QSizeF(windowSize));
    window_->move(launchFrame.topLeft().toPoint());
    frameFitted_ = false;
    window_->installEventFilter(this);
    alertPresenter_.setParentWindow(window_.get());
    bringMainWindowToFront();

    mainViewController_ = std::move(controller);

    betaLog().setAlertPresenter(&alertPresenter_);
    betaLog().startSession();
    openPendingMIDIURLs();
    emit launchFinished();
}

void AppDelegate::applicationWillTerminate() {
    saveMainWindowFrame();
    betaLog().finishSession();
}

void AppDelegate::installRuntimeAppIcon() {
    betaLog().procedure("AppDelegate.installRuntimeAppIcon", "Installing runtime app icon if available");
    // Decoding nine sizes of artwork takes longer than the first frame itself.
    whenFirstFrameShown(installApplicationIcon);
}

void AppDelegate::whenFirstFrameShown(std::function<void()> work) {
    if (firstFrameShown_) {
        work();
        return;
    }
    afterFirstFrame_.push_back(std::move(work));
}

void AppDelegate::firstFrameShown() {
    if (firstFrameShown_) {
        return;
    }
    firstFrameShown_ = true;
    firstFrameWait_.stop();
    // Work may add more work; it runs at once then.
    for (auto& work : std::exchange(afterFirstFrame_, {})) {
        work();
    }
}

void AppDelegate::installMenu() {
    const ParvelMenuItems items =
        ParvelMenuBuilder::install(*window_->menuBar(), ParvelBetaLog::diagnosticsEnabled());
    const auto on = [this](QAction* item, auto command) {
        if (item) {
            connect(item, &QAction::triggered, this, command);
        }
    };
    const auto onContent = [this](void (ParvelMainContent::*action)()) {
        return [this, action] {
            if (mainViewController_) {
                (mainViewController_.get()->*action)();
            }
        };
    };
    for (QAction* item : {items.about, items.getInfo, items.help}) {
        on(item, [this] { showInfo(); });
    }
    on(items.debuggingWindow, [this] { showDebuggingWindow(); });
    on(items.hide, [] {
        for (QWidget* window : applicationWindows()) {
            window->showMinimized();
        }
    });
    on(items.quit, [] { QCoreApplication::quit(); });
    on(items.openFile, onContent(&ParvelMainContent::openFile));
    on(items.playPause, onContent(&ParvelMainContent::playPause));
    on(items.rtz, onContent(&ParvelMainContent::rtz));
    on(items.stop, onContent(&ParvelMainContent::stop));
    on(items.minimize, [] {
        // A panel that cannot be minimised (the about panel) stays.
        QWidget* window = QApplication::activeWindow();
        if (window && window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint)) {
            window->showMinimized();
        }
    });
    on(items.zoom, [] {
        QWidget* window = QApplication::activeWindow();
        // A window of fixed size has nothing to zoom to.
        if (window && window->minimumSize() != window->maximumSize()) {
            window->isMaximized() ? window->showNormal() : window->showMaximized();
        }
    });
    on(items.bringAllToFront, [] {
        for (QWidget* window : applicationWindows()) {
            if (window->isMinimized()) {
                window->showNormal();
            }
            window->raise();
        }
        if (QWidget* active = QApplication::activeWindow()) {
            active->activateWindow();
        }
    });
}

void AppDelegate::openURLs(const QList<QUrl>& urls) {
    betaLog().userAction("Opened Parvel from the desktop with " + std::to_string(urls.size()) + " URL(s)",
                         "AppDelegate.application(_:open:)");
    MIDIURLs paths;
    for (const QUrl& url : urls) {
        paths.push_back(filePath(url.isLocalFile() ? url.toLocalFile() : QString()));
    }
    openMIDIURLs(paths);
}

bool AppDelegate::openFile(const QString& path) {
    betaLog().userAction("Opened Parvel with file " + path.toStdString(),
                         "AppDelegate.application(_:openFile:)");
    openMIDIURLs({filePath(path)});
    return true;
}

void AppDelegate::openFiles(const QStringList& paths) {
    betaLog().userAction("Opened Parvel with " + std::to_string(paths.size()) + " file(s)",
                         "AppDelegate.application(_:openFiles:)");
    MIDIURLs urls;
    for (const QString& path : paths) {
        urls.push_back(filePath(path));
    }
    openMIDIURLs(urls);
}

void AppDelegate::openMIDIURLs(const MIDIURLs& urls) {
    betaLog().function("AppDelegate.openMIDIURLs",
                       "Evaluating " + std::to_string(urls.size()) + " incoming URL(s)");
    MIDIURLs supported;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(supported), isSupportedMIDIURL);
    if (supported.empty()) {
        betaLog().procedure("AppDelegate.openMIDIURLs", "No supported MIDI URLs found");
        QApplication::beep();
        return;
    }
    if (!mainViewController_) {
        betaLog().procedure("AppDelegate.openMIDIURLs", "Main window not ready; queued MIDI URLs");
        pendingMIDIURLs_.insert(pendingMIDIURLs_.end(), supported.begin(), supported.end());
        return;
    }
    bringMainWindowToFront();
    betaLog().procedure("AppDelegate.openMIDIURLs", "Loading " + supported.front().filename().string());
    // The player holds one file at a time.
    mainViewController_->load(supported.front());
}

void AppDelegate::openPendingMIDIURLs() {
    if (pendingMIDIURLs_.empty()) {
        return;
    }
    betaLog().function("AppDelegate.openPendingMIDIURLs", "Opening queued MIDI URL(s)");
    const MIDIURLs taken = std::exchange(pendingMIDIURLs_, {});
    openMIDIURLs(taken);
}

bool AppDelegate::isSupportedMIDIURL(const std::filesystem::path& url) {
    // Opened by name, a file is taken for what its first bytes say, whatever it is called.
    return ParvelMIDIFileSupport::isSupportedForOpening(url);
}

void AppDelegate::saveMainWindowFrame() {
    if (window_) {
        windowPlacementStore_.save(QRectF(window_->frameGeometry()));
    }
}

void AppDelegate::showInfo() {
    emit infoRequested();
}

void AppDelegate::showDebuggingWindow() {
    emit debuggingWindowRequested();
}

void AppDelegate::bringMainWindowToFront() {
    if (!window_) {
        return;
    }
    if (window_->isMinimized()) {
        window_->showNormal();
    } else {
        window_->show();
    }
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::fitFrameOntoScreen() {
    if (frameFitted_ || !window_ || !window_->isVisible()) {
        return;
    }
    const QRect frame = window_->frameGeometry();
    if (frame == window_->geometry()) {
        return; // not framed yet
    }
    frameFitted_ = true;
    const QRectF fitted =
        ParvelWindowPlacementStore::clamped(QRectF(frame), ParvelWindowPlacementStore::screenVisibleFrames());
    const QPoint topLeft = fitted.topLeft().toPoint();
    if (topLeft != frame.topLeft()) {
        window_->move(topLeft);
    }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !firstFramePainted_ && window_ &&
        watched == window_->centralWidget()) {
        firstFramePainted_ = true;
        watched->removeEventFilter(this);
        QCoreApplication::postEvent(this, new QEvent(firstFrameShownEvent), Qt::LowEventPriority);
    }
    if (watched == window_.get() && (event->type() == QEvent::Move || event->type() == QEvent::Show)) {
        fitFrameOntoScreen();
    }
    if (watched == window_.get() && event->type() == QEvent::Move) {
        saveMainWindowFrame();
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::customEvent(QEvent* event) {
    if (event->type() == firstFrameShownEvent) {
        firstFrameShown();
    }
}

} // namespace parvel
