#include "app/ParvelMainWindowContent.h"

#include "mpris/ParvelMediaControlService.h"

#include <QCoreApplication>

namespace parvel {

ParvelMainWindowContent::ParvelMainWindowContent(std::shared_ptr<MIDIFilePlayerFactory> factory,
                                                 MainViewController::Options options)
    : controller_(std::move(factory), std::move(options)) {
    controller_.onModeChanged = [this] {
        if (mediaControls_) {
            mediaControls_->modeChanged();
        }
    };
    controller_.onSongChanged = [this] {
        if (mediaControls_) {
            mediaControls_->songChanged();
        }
        if (onSongChanged) {
            onSongChanged(controller_.loadedFileName());
        }
    };
    controller_.onSeeked = [this](double position) {
        if (mediaControls_) {
            mediaControls_->seeked(position);
        }
    };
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
void ParvelMainWindowContent::play() {
    if (controller_.player().mode() != PlaybackMode::playing) {
        controller_.playPause();
    }
}

void ParvelMainWindowContent::pause() {
    if (controller_.player().mode() == PlaybackMode::playing) {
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
