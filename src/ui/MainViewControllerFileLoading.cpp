#include "ui/MainViewController.h"

#include "diagnostics/ParvelBetaLog.h"
#include "loader/ParvelFileLoader.h"
#include "loader/ParvelMIDIFileSupport.h"
#include "playback/ParvelPlayerProblemText.h"
#include "ui/BlackLEDActivityView.h"
#include "ui/DropTargetPanel.h"
#include "ui/LoadedBlueRectangleView.h"
#include "ui/MIDILogoView.h"
#include "ui/MIDITrackBarsView.h"
#include "ui/MainViewEmptyFace.h"
#include "ui/RetroButton.h"
#include "ui/RetroLabel.h"
#include "ui/RetroTimelineView.h"
#include "ui/SevenSegmentCounterView.h"

#include <QFileDialog>
#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace parvel {

namespace {

constexpr std::string_view loadLabel = "MainViewController.load(url:)";

ParvelBetaLog& betaLog() {
    return ParvelBetaLog::shared();
}

// The status while a load runs.
constexpr std::string_view loadingStatus = "Loading";

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string tempoText(const std::optional<double>& bpm) {
    if (!bpm) {
        return std::string(MainViewEmptyFace::tempo);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f BPS", *bpm);
    return text;
}

std::optional<std::filesystem::path> runOpenPanel(QWidget* parent) {
    std::vector<std::string> extensions(ParvelMIDIFileSupport::loadableExtensions().begin(),
                                        ParvelMIDIFileSupport::loadableExtensions().end());
    std::sort(extensions.begin(), extensions.end());
    QStringList patterns;
    for (const std::string& extension : extensions) {
        patterns << QStringLiteral("*.") + qText(extension);
    }
    // The loader takes extensions in any case; file dialogs on Linux match patterns case-sensitively.
    for (const std::string& extension : extensions) {
        patterns << QStringLiteral("*.") + qText(extension).toUpper();
    }
    QFileDialog dialog(parent, QStringLiteral("Open MIDI File"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("MIDI files (%1)").arg(patterns.join(u' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace

void MainViewController::load(const std::filesystem::path& url) {
    view();
    betaLog().function(loadLabel, "Loading MIDI file " + url.filename().string());
    const ParvelLoadCoordinator::Generation generation = loadCoordinator_.begin();
    loadRunning_ = true;
    statusLabel_->setText(qText(loadingStatus));
    activityView_->setAnimating(true);

    ParvelBackgroundLoad::Work work = [url, prepare = options_.preparePlayback](const std::stop_token& stop) {
        ParvelLoadOutcome outcome = ParvelFileLoader::load(url, stop);
        if (auto* file = std::get_if<ParvelLoadedFile>(&outcome); file && prepare && !stop.stop_requested()) {
            file->preparedPlayback = prepare(file->playbackData);
        }
        return outcome;
    };
    loadCoordinator_.store(ParvelBackgroundLoad::start(
        std::move(work), *this,
        [this, generation](ParvelLoadResult result) { deliverLoad(generation, std::move(result)); },
        options_.loadPool));
}

// Runs on the UI thread once the load has ended; the delivery itself drops cancelled loads, and a load
// that a newer one or a clear has overtaken changes nothing here.
void MainViewController::deliverLoad(ParvelLoadCoordinator::Generation generation, ParvelLoadResult result) {
    if (!loadCoordinator_.isCurrent(generation)) {
        return;
    }
    loadRunning_ = false;
    if (!result) {
        handleLoadFailure(result.error());
        return;
    }
    if (auto applied = applyLoadedFile(std::move(result).value()); !applied) {
        handleLoadFailure(ParvelLoadError::playbackPreparationFailed(applied.error().description),
                          applied.error());
    }
}

MIDIPlayerController::LoadResult MainViewController::applyLoadedFile(ParvelLoadedFile file) {
    if (file.importSummary) {
        betaLog().function(loadLabel, "Routed " + file.fileName + " through MIDI 2.0 clip importer");
        betaLog().procedure(loadLabel, "MIDI 2.0 import summary: " + file.importSummary->debugDescription());
    }
    playbackState_.replaceLoadedMIDI(std::move(file.playbackData), file.preparedPlayback);
    if (transportCoordinator_) {
        transportCoordinator_->updateLoudnessButton();
    }
    if (file.importedMIDI2ClipData) {
        playbackState_.cacheImportedMIDI2ClipCompanion(std::move(*file.importedMIDI2ClipData));
    } else if (file.midi2ClipCompanionSummary) {
        playbackState_.cacheGeneratedMIDI2ClipCompanion(std::move(file.midi2ClipCompanionData),
                                                        *file.midi2ClipCompanionSummary, false, loadLabel);
    }
    auto loaded = player_.load(*playbackState_.originalMIDIData(), file.preparedPlayback);
    if (!loaded) {
        return loaded;
    }
    loadedFileName_ = file.fileName;
    loadedFilePath_ = file.url;

    const MIDIFileInfo& info = file.info;
    fileLabel_->setText(qText(file.fileName));
    settledStatus_ = file.loadedStatus;
    statusLabel_->setText(qText(settledStatus_));
    tempoLabel_->setText(qText(tempoText(info.tempoBPM)));
    keyLabel_->setText(qText("KEY " + info.keySignature.value_or("--")));
    const std::string trackCount = std::to_string(info.displayTrackCount);
    tracksLabel_->setText(qText(trackCount + " Tracks"));
    trackBarsView_->setTrackCount(static_cast<int>(info.displayTrackCount));
    trackBarsView_->setLanes(std::move(file.info.timelineLanes));
    trackBarsView_->setProgress(0);
    const std::string duration = format(player_.duration());
    lengthLabel_->setText(qText("LENGTH " + duration));
    progressLabel_->setText(qText(MainViewEmptyFace::progress));
    counterView_->setText(qText(MainViewEmptyFace::counter));

    fileLabel_->show();
    logoView_->show();
    gmModuleLabel_->show();
    dropPanel_->setLoaded(true);
    moduleZone_->setLoaded(true);
    activityView_->setAnimating(false);

    betaLog().procedure(loadLabel,
                        "Loaded " + file.fileName + "; tracks " + trackCount + "; duration " + duration);
    emit songChanged();
    return loaded;
}

void MainViewController::handleLoadFailure(const ParvelLoadError& error,
                                           const std::optional<MIDIFilePlayerError>& playerError) {
    betaLog().error(error.description(), loadLabel);
    betaLog().procedure(loadLabel, error.diagnosticDescription());
    player_.unload();
    playbackState_.reset();
    loadedFileName_.clear();
    loadedFilePath_.clear();
    if (transportCoordinator_) {
        transportCoordinator_->updateLoudnessButton();
    }
    // Missing sounds are not the file's fault, and say so.
    if (const auto problem = playerError ? playerProblemText(*playerError) : std::nullopt) {
        resetLoadedMIDIInterface(problem->userMessage, problem->statusText);
    } else {
        resetLoadedMIDIInterface(error.userMessage(), error.statusText());
    }
    soundAlert();
    emit songChanged();
}

void MainViewController::showPlayerProblem(const MIDIFilePlayerError& error) {
    view();
    betaLog().error(error.description, "MainViewController.showPlayerProblem");
    if (const auto problem = playerProblemText(error)) {
        statusLabel_->setText(qText(problem->statusText));
        if (!player_.hasLoadedSong()) {
            fileLabel_->setText(qText(problem->userMessage));
        }
    }
}

void MainViewController::showSoundOutput(bool lost) {
    view();
    if (lost) {
        setStatusText(noSoundOutputStatus);
    } else if (statusLabel_->text().toStdString() == noSoundOutputStatus) {
        statusLabel_->setText(qText(currentStatusText()));
    }
}

std::string MainViewController::currentStatusText() const {
    if (loadRunning_) {
        return std::string(loadingStatus);
    }
    if (!player_.hasLoadedSong() || !transportCoordinator_) {
        return settledStatus_;
    }
    return std::string(transportCoordinator_->playbackStatusText(settledStatus_));
}

void MainViewController::resetLoadedMIDIInterface(const std::string& fileText,
                                                  const std::string& statusText) {
    settledStatus_ = statusText;
    dropPanel_->setLoaded(false);
    moduleZone_->setLoaded(false);
    fileLabel_->setText(qText(fileText));
    fileLabel_->show();
    statusLabel_->setText(qText(statusText));
    tempoLabel_->setText(qText(MainViewEmptyFace::tempo));
    keyLabel_->setText(qText(MainViewEmptyFace::key));
    tracksLabel_->setText(qText(MainViewEmptyFace::tracks));
    lengthLabel_->setText(qText(MainViewEmptyFace::length));
    progressLabel_->setText(qText(MainViewEmptyFace::progress));
    counterView_->setText(qText(MainViewEmptyFace::counter));
    timeline_->setDuration(0);
    timeline_->setPosition(0);
    trackBarsView_->setTrackCount(0);
    trackBarsView_->setLanes({});
    trackBarsView_->setProgress(0);
    logoView_->hide();
    gmModuleLabel_->hide();
    activityView_->setAnimating(false);
    playPauseButton_->setText(QStringLiteral("Play"));
    loudnessButton_->setEnabled(true);
    loudnessButton_->update();
}

void MainViewController::clearLoadedMIDI() {
    view();
    betaLog().userAction("Clicked Clear loaded MIDI button", "MainViewController.clearLoadedMIDI");
    loadCoordinator_.cancel();
    loadRunning_ = false;
    player_.unload();
    playbackState_.reset();
    loadedFileName_.clear();
    loadedFilePath_.clear();
    if (transportCoordinator_) {
        transportCoordinator_->updateLoudnessButton();
    }
    resetLoadedMIDIInterface(std::string(MainViewEmptyFace::fileText),
                             std::string(MainViewEmptyFace::statusText));
    emit songChanged();
}

void MainViewController::openFile() {
    betaLog().userAction("Clicked Open MIDI File menu item", "MainViewController.openFile");
    const auto chosen = options_.chooseFile ? options_.chooseFile(view()) : runOpenPanel(view());
    if (!chosen) {
        betaLog().procedure("MainViewController.openFile", "Open MIDI File panel cancelled");
        return;
    }
    betaLog().procedure("MainViewController.openFile", "Open panel selected " + chosen->filename().string());
    load(*chosen);
}

} // namespace parvel
