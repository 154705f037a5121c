#include "app/ParvelMainWindowContent.h"

#include "mpris/ParvelMediaControlService.h"

#include "diagnostics/ParvelBetaLog.h"
#include "platform/ParvelMainThreadHandoff.h"

#include <QCoreApplication>
#include <QPointer>

namespace parvel {

ParvelMainWindowContent::ParvelMainWindowContent(std::shared_ptr<MIDIFilePlayerFactory> factory,
                                                 MainViewController::Options options)
    : controller_(std::move(factory), std::move(options)) {
    connect(&controller_, &MainViewController::modeChanged, this, [this] {
        if (mediaControls_) {
            mediaControls_->modeChanged();
        }
    });
    connect(&controller_, &MainViewController::songChanged, this, [this] {
        if (mediaControls_) {
            mediaControls_->songChanged();
        }
        emit songChanged(controller_.loadedFileName());
    });
    connect(&controller_, &MainViewController::seeked, this, [this](double position) {
        if (mediaControls_) {
            mediaControls_->seeked(position);
        }
    });
}

ParvelMainWindowContent::~ParvelMainWindowContent() {
    mediaControls_.reset();
}

bool ParvelMainWindowContent::startMediaControls() {
    if (!mediaControls_) {
        mediaControls_ = std::make_unique<ParvelMediaControlService>(*this);
        mediaControls_->start();
    }
    return mediaControls_->isRunning();
}

void ParvelMainWindowContent::watchSoundEngine(PlaybackEngine& engine,
                                               std::function<void(const PlaybackEngineInfo&)> ready) {
    const QPointer<QObject> guard(&controller_);
    engine.whenReady([this, guard, ready = std::move(ready)](const PlaybackEngineReadiness& readiness) {
        if (readiness) {
            if (ready) {
                ParvelMainThreadHandoff::post(guard, [ready, info = readiness.value()] { ready(info); });
            }
            return;
        }
        ParvelMainThreadHandoff::post(
            guard, [this, error = readiness.error()] { controller_.showPlayerProblem(error); });
    });
    engine.setSoundOutputStatusHandler([this, guard](const SoundOutputStatus& status) {
        ParvelMainThreadHandoff::post(guard, [this, status] {
            ParvelBetaLog::shared().procedure("ParvelSoundOutput.status",
                                              status.lost ? "No Sound Output (" + status.outputName + ": " +
                                                                status.reason + "); playing on without sound"
                                                          : "Sound output back through " + status.outputName);
            controller_.showSoundOutput(status.lost);
        });
    });
}

void ParvelMainWindowContent::raise() {
    if (actions_.raise) {
        actions_.raise();
    }
}

void ParvelMainWindowContent::quit() {
    if (actions_.quit) {
        actions_.quit();
    } else {
        QCoreApplication::quit();
    }
}

// The media controls' Play and Pause are the window's Play/Pause when they change anything.
// A Play that waits for its song is already under way; Pause cancels it.
void ParvelMainWindowContent::play() {
    if (controller_.player().mode() != PlaybackMode::playing && !controller_.isPlayWaiting()) {
        controller_.playPause();
    }
}

void ParvelMainWindowContent::pause() {
    if (controller_.player().mode() == PlaybackMode::playing || controller_.isPlayWaiting()) {
        controller_.playPause();
    }
}

void ParvelMainWindowContent::openUri(const QString& uri) {
    const QUrl url(uri);
    if (actions_.openURLs) {
        actions_.openURLs({url});
    } else if (url.isLocalFile()) {
        controller_.load(std::filesystem::path(url.toLocalFile().toStdString()));
    }
}

} // namespace parvel
