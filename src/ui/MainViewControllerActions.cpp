#include "ui/MainViewController.h"

#include "playback/ParvelBackgroundWork.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QApplication>
#include <QThreadPool>

#include <utility>

namespace parvel {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void MainViewController::playPause() {
    if (transportCoordinator_) {
        transportCoordinator_->playPause();
    }
}

void MainViewController::stop() {
    if (transportCoordinator_) {
        transportCoordinator_->stop();
        emit seeked(player_.position());
    }
}

void MainViewController::rtz() {
    if (transportCoordinator_) {
        transportCoordinator_->rtz();
        emit seeked(player_.position());
    }
}

void MainViewController::toggleLoudness() {
    if (!transportCoordinator_) {
        return;
    }
    transportCoordinator_->toggleLoudness();
}

bool MainViewController::isPlayWaiting() const {
    return transportCoordinator_ && transportCoordinator_->isPlayWaiting();
}

// The next play loads the loud variant: the worker makes it, its companion and, through preparePlayback,
// the slow part of making its player. Nothing arrives once this controller is gone.
void MainViewController::makeLoudVariant(SharedBytes original,
                                         ParvelTransportCoordinator::LoudVariantReady ready) {
    ParvelBackgroundWork::deliver<ParvelLoudVariant>(
        [original = std::move(original), prepare = options_.preparePlayback] {
            ParvelLoudVariant variant = ParvelLoudVariant::make(*original);
            if (prepare) {
                variant.prepared = prepare(variant.data);
            }
            return variant;
        },
        *this, std::move(ready), options_.loadPool);
}

void MainViewController::seek(double seconds) {
    player_.seek(seconds);
    emit seeked(player_.position());
}

void MainViewController::setStatusText(std::string_view text) {
    statusLabel_->setText(qText(text));
}

void MainViewController::setCounterText(std::string_view text) {
    counterView_->setText(qText(text));
}

void MainViewController::setProgressText(std::string_view text) {
    progressLabel_->setText(qText(text));
}

void MainViewController::setTimeline(double position, double duration) {
    timeline_->setDuration(duration);
    timeline_->setPosition(position);
}

void MainViewController::setTimelineDuration(double duration) {
    timeline_->setDuration(duration);
}

void MainViewController::setTrackBarsProgress(double fraction) {
    trackBarsView_->setProgress(fraction);
}

void MainViewController::setPlayPauseTitle(std::string_view title) {
    playPauseButton_->setText(qText(title));
    playPauseButton_->update();
}

void MainViewController::setActivityAnimating(bool animating) {
    activityView_->setAnimating(animating);
}

void MainViewController::setLoudnessTitle(std::string_view title) {
    loudnessButton_->setText(qText(title));
    loudnessButton_->update();
}

void MainViewController::setLoudnessEnabled(bool enabled) {
    loudnessButton_->setEnabled(enabled);
    loudnessButton_->update();
}

void MainViewController::soundAlert() {
    if (options_.beep) {
        options_.beep();
    } else {
        QApplication::beep();
    }
}

} // namespace parvel
