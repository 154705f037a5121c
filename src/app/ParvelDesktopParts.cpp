#include "app/ParvelDesktopParts.h"

#include "app/FirstFrameReporter.h"
#include "app/ParvelAboutPanel.h"
#include "app/ParvelMainWindowContent.h"
#include "app/ParvelPreparedPlayerFactory.h"
#include "diagnostics/ParvelBetaLog.h"
#include "diagnostics/ParvelBugReporter.h"
#include "diagnostics/ParvelDebugWindowController.h"
#include "engine/PlaybackEngineSettings.h"
#include "engine/SynthLog.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelUserDefaults.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace parvel {

namespace {

PlaybackEngineOptions engineOptions() {
    PlaybackEngineOptions options = playbackEngineOptions(ParvelUserDefaults::standard());
    const ParvelBundleInformation& bundle = ParvelBundleInformation::main();
    options.client.applicationName = bundle.displayName();
    options.client.applicationId = bundle.bundleIdentifier().value_or("");
    // Reading the SoundFont competes with the first frame for the processor and the disk.
    options.loadWhenAsked = true;
    return options;
}

} // namespace

ParvelAppParts parvelDesktopParts() {
    ParvelAppParts parts;
    // Shared by the content factory and the launchFinished receiver; the content belongs to the delegate.
    struct Made {
        QPointer<ParvelMainWindowContent> content;
        std::weak_ptr<ParvelPreparedPlayerFactory> factory;
    };
    auto made = std::make_shared<Made>();

    parts.makeMainViewController = [made] {
        setSynthLogSink([](SynthLogLevel level, std::string message) {
            if (level == SynthLogLevel::debug) {
                return;
            }
            ParvelBetaLog::postFromAnyThread(
                [message = std::move(message)](ParvelBetaLog& log) { log.debug("Synthesizer: " + message); });
        });
        // The engine loads the synthesizer and the SoundFont on its own thread once asked.
        auto factory = std::make_shared<ParvelPreparedPlayerFactory>(engineOptions());
        MainViewController::Options options;
        options.preparePlayback = [weak = std::weak_ptr<ParvelPreparedPlayerFactory>(factory)](
                                      ByteView smf) -> std::shared_ptr<const PreparedMIDIFile> {
            if (auto strong = weak.lock()) {
                return strong->prepare(smf);
            }
            return nullptr;
        };
        auto content = std::make_unique<ParvelMainWindowContent>(factory, std::move(options));
        ParvelMainWindowContent* target = content.get();
        made->content = target;
        made->factory = factory;

        QObject::connect(
            target, &ParvelMainWindowContent::songChanged, target,
            [factory](const std::string& fileName) { factory->engine().setMediaName(fileName); });
        content->watchSoundEngine(factory->engine(), [](const PlaybackEngineInfo& info) {
            // Bug reports name the SoundFont in use.
            ParvelBugReporter::setSoundFontInUse(QString::fromStdString(info.soundFontPath));
        });
        // Read once at start-up, before other threads use the environment.
        // NOLINTNEXTLINE(concurrency-mt-unsafe)
        if (std::getenv("PARVEL_FIRST_FRAME_REPORT")) {
            new FirstFrameReporter(*target->view());
        }
        return std::unique_ptr<ParvelMainContent>(std::move(content));
    };

    parts.connect = [made](AppDelegate& delegate) {
        QObject::connect(&delegate, &AppDelegate::infoRequested, &delegate,
                         [] { ParvelAboutPanel::showShared(); });
        QObject::connect(&delegate, &AppDelegate::debuggingWindowRequested, &delegate,
                         [] { ParvelDebugWindowController::showDebugWindow(); });
        QObject::connect(&ParvelBetaLog::shared(), &ParvelBetaLog::emailReportChosen, &delegate,
                         [] { ParvelBugReporter::emailCompleteBugReport(); });
        QObject::connect(&delegate, &AppDelegate::launchFinished, &delegate, [made, &delegate] {
            const QPointer<ParvelMainWindowContent> target = made->content;
            if (!target) {
                return;
            }
            target->setDelegateActions({
                .openURLs = [&delegate](const QList<QUrl>& urls) { delegate.openURLs(urls); },
                .raise = [&delegate] { delegate.bringMainWindowToFront(); },
                .quit = [] { QCoreApplication::quit(); },
            });
            // The SoundFont and the session bus's round trips wait until the window is on screen.
            delegate.whenFirstFrameShown([factory = made->factory] {
                if (auto strong = factory.lock()) {
                    strong->engine().startLoading();
                }
            });
            delegate.whenFirstFrameShown([target] {
                if (target) {
                    target->startMediaControls();
                }
            });
        });
    };
    return parts;
}

} // namespace parvel
