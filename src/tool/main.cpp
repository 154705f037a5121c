#include "diagnostics/ParvelBetaLog.h"
#include "engine/FluidSynthMIDIFilePlayerFactory.h"
#include "engine/PlaybackEngineSettings.h"
#include "engine/SynthLog.h"
#include "platform/ParvelBundleInformation.h"
#include "platform/ParvelMainThreadHandoff.h"
#include "platform/ParvelUserDefaults.h"
#include "tool/ParvelTool.h"
#include "tool/TerminalPlayer.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <iostream>

#include <signal.h>

namespace {

int play(int argc, char** argv, const std::vector<std::string>& arguments) {
    parvel::TerminalPlayerOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--loud") {
            options.loud = true;
        } else if (arguments[i] == "--help" || arguments[i] == "-h") {
            std::cout << parvel::toolUsage();
            return parvel::exitSuccess;
        } else if (arguments[i].rfind("--", 0) == 0) {
            std::cerr << "parvel-tool: unknown option " << arguments[i] << "\n\n" << parvel::toolUsage();
            return parvel::exitUsage;
        } else {
            files.push_back(arguments[i]);
        }
    }
    if (files.size() != 1) {
        std::cerr << "parvel-tool: play takes 1 argument\n\n" << parvel::toolUsage();
        return parvel::exitUsage;
    }
    options.file = files[0];
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Halvern Software");
    QCoreApplication::setApplicationName("Parvel");
    // The synthesizer's own messages go to the log, on this thread.
    parvel::setSynthLogSink([](parvel::SynthLogLevel level, std::string message) {
        if (level == parvel::SynthLogLevel::debug) {
            return;
        }
        parvel::ParvelBetaLog::postFromAnyThread([message = std::move(message)](parvel::ParvelBetaLog& log) {
            log.debug("Synthesizer: " + message);
        });
    });
    auto engineOptions = parvel::playbackEngineOptions(parvel::ParvelUserDefaults::standard());
    const parvel::ParvelBundleInformation& bundle = parvel::ParvelBundleInformation::main();
    engineOptions.client.applicationName = bundle.displayName();
    engineOptions.client.applicationId = bundle.bundleIdentifier().value_or("");
    engineOptions.client.mediaName = options.file.filename().string();
    auto factory = std::make_shared<parvel::FluidSynthMIDIFilePlayerFactory>(std::move(engineOptions));
    factory->engine().setSoundOutputStatusHandler([](const parvel::SoundOutputStatus& status) {
        parvel::ParvelMainThreadHandoff::post([status] {
            if (status.lost) {
                std::cerr << "\nparvel-tool: No Sound Output (" << status.outputName << ": " << status.reason
                          << "); playing on without sound\n";
            } else {
                std::cerr << "\nparvel-tool: sound output back through " << status.outputName << "\n";
            }
        });
    });
    if (const auto engine = factory->engineInfo()) {
        std::string output = engine->outputName;
        if (!engine->outputFailures.empty()) {
            output += " (" + engine->outputFailures + ")";
        }
        parvel::ParvelBetaLog::shared().procedure(
            "parvel-tool.play", "Sound output " + output + "; SoundFont " + engine->soundFontPath);
        std::cout << "Sound: " << engine->soundFontPath << " through " << output << "\n";
    }
    return parvel::runTerminalPlayer(options, factory);
}

std::atomic<bool> interrupted{false};
volatile std::sig_atomic_t interruptSignal = 0;

void interrupt(int signal) {
    interruptSignal = signal;
    interrupted.store(true);
}

// Ctrl+C or a termination request stops a render, which removes its temporary file; a second one
// ends the process at once.
void stopRenderOnInterrupt() {
    static_assert(std::atomic<bool>::is_always_lock_free);
    struct sigaction action {};
    action.sa_handler = interrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments[0] == "play") {
        return play(argc, argv, arguments);
    }
    if (!arguments.empty() && arguments[0] == "render") {
        stopRenderOnInterrupt();
    }
    int status = parvel::runTool(arguments, std::cout, std::cerr, &interrupted);
    if (interrupted.load()) {
        status = 128 + interruptSignal;
    }
    std::cout.flush();
    return status;
}
