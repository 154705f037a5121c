// Renders the about panel and the debugging window with live log lines, off screen, for the README:
//     parvel-diagnostics-screenshots docs/images
#include "app/ParvelAboutPanel.h"
#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelDebugWindowController.h"
#include "platform/ParvelBundleInformation.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    using namespace parvel;

    ParvelBundleInformation information = ParvelBundleInformation::main();
    information.setValue("ParvelDiagnosticsEnabled", true);
    ParvelBundleInformation::setMainForTesting(information);

    ParvelDebugWindowController::showDebugWindow();
    ParvelBetaLog& log = ParvelBetaLog::shared();
    log.procedure("AppDelegate.applicationDidFinishLaunching", "Application launch procedure started");
    log.procedure("ParvelMenuBuilder.install", "Building application menus");
    log.function("MainViewController.viewDidLoad");
    log.userAction("Dropped demo-song.mid on the drop panel", "MainViewController.dropPanel.onFile");
    log.function("MainViewController.load(url:)", "Loading demo-song.mid");
    // Lines from worker threads come through the main thread, in order.
    std::thread loader([] {
        ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& l) {
            l.procedure("SoundFontLoader.run", "SoundFont loaded: /usr/share/sounds/sf2/FluidR3_GM.sf2");
        });
        ParvelBetaLog::postFromAnyThread([](ParvelBetaLog& l) {
            l.procedure("PlaybackEngine.open", "Audio output: PulseAudio, 44100 Hz, 2 channels");
        });
    });
    loader.join();
    QApplication::processEvents();
    log.procedure("MIDIPlayerController.load(data:)", "Loaded 3499 bytes, 00:00:41.14");
    log.userAction("Clicked Play/Pause button or menu item", "ParvelTransportCoordinator.playPause");
    log.procedure("MIDIPlayerController.play", "Playing from 00:00:00.00");
    log.procedure("MIDIPlayerController.startTimer", "");
    log.userAction("Clicked Stop button or menu item", "ParvelTransportCoordinator.stop");
    log.procedure("MIDIPlayerController.stop", "");
    log.userAction("Opened About/Get Info window", "ParvelAboutPanel.show");

    ParvelDebugWindowController* window = ParvelDebugWindowController::existing();
    QApplication::processEvents();
    bool ok = window->window()->grab().save(out.filePath(QStringLiteral("debugging-window.png")));

    ParvelAboutPanel::showShared();
    QApplication::processEvents();
    ok = ParvelAboutPanel::existing()->grab().save(out.filePath(QStringLiteral("about-panel.png"))) && ok;
    return ok ? 0 : 1;
}
