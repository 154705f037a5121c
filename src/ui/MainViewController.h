#pragma once

#include "base/Bytes.h"
#include "base/MIDIFilePlayer.h"
#include "loader/ParvelLoadedFile.h"
#include "playback/MIDIPlayerController.h"
#include "playback/ParvelBackgroundLoad.h"
#include "playback/ParvelLoadCoordinator.h"
#include "playback/ParvelPlaybackState.h"
#include "playback/ParvelTransportCoordinator.h"
#include "playback/ParvelTransportDisplay.h"
#include "ui/MainViewEmptyFace.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QThreadPool;
class QWidget;

namespace parvel {

class BlackLEDActivityView;
class DropTargetPanel;
class LoadedBlueRectangleView;
class MIDILogoView;
class MIDITrackBarsView;
class ParvelRootView;
class RetroButton;
class RetroLabel;
class RetroPanelView;
class RetroTimelineView;
class SevenSegmentCounterView;

// The content controller of the main window: it loads files in the background and applies only the
// newest load; it offers the transport actions of the buttons and menus.
//
// Sends: modeChanged, songChanged, seeked (below), for the desktop's media controls, each after the
// change it reports and before the operation that made it returns.
// Owns: the retro face's views (through the root view), the player controller, the playback state and
// both coordinators.
// Thread: main thread only; loads and loud variants are made on the pool's workers and applied here.
class MainViewController : public QObject, public ParvelTransportDisplay {
    Q_OBJECT

public:
    struct Options {
        // The system alert sound; QApplication::beep() when empty.
        std::function<void()> beep;
        // "Open MIDI File...": the chosen file, or nothing when cancelled. A modal file dialog when empty.
        std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseFile;
        // Runs on the load's worker thread with the data a successful load will play, before the result
        // is handed to the UI thread: the slow part of making a player belongs here. What it makes goes
        // with the result to the player factory.
        std::function<std::shared_ptr<const PreparedMIDIFile>(ByteView)> preparePlayback;
        // The worker threads of the loads and of the loud variant; the global pool when null (also once the
        // pool, which is its owner's, is gone).
        QPointer<QThreadPool> loadPool;
        // Smaller songs make their loud variant on the UI thread when play comes before the worker is done.
        std::size_t synchronousLoudnessLimit = ParvelTransportCoordinator::defaultSynchronousLimit;
    };

    explicit MainViewController(std::shared_ptr<MIDIFilePlayerFactory> factory);
    MainViewController(std::shared_ptr<MIDIFilePlayerFactory> factory, Options options);
    ~MainViewController() override;
    MainViewController(const MainViewController&) = delete;
    MainViewController& operator=(const MainViewController&) = delete;

    // The 480 × 480 root view; made, with the whole face, on first use. A window that shows it takes it
    // into its tree; until then this controller deletes it.
    QWidget* view();
    [[nodiscard]] bool isViewLoaded() const { return !rootView_.isNull(); }

    // Seconds as the window's time text.
    [[nodiscard]] static std::string format(double seconds);

    // File loading.
    void load(const std::filesystem::path& url);
    void openFile();
    void clearLoadedMIDI();
    // A player problem known without a load (the SoundFont failed to load): its own status text.
    void showPlayerProblem(const MIDIFilePlayerError& error);
    // The sound output went away: the status says so. It came back: a status that still says so shows
    // again what the load, the song, the Loudness switch and a waiting play say.
    void showSoundOutput(bool lost);

    // Transport actions; nothing happens before the view exists.
    void playPause();
    void stop();
    void rtz();
    void toggleLoudness();
    // A Play waits for its song; the next Play/Pause cancels the wait.
    [[nodiscard]] bool isPlayWaiting() const;
    // The timeline's and the media controls' jumps.
    void seek(double seconds);

    MIDIPlayerController& player() { return player_; }
    const MIDIPlayerController& player() const { return player_; }
    ParvelPlaybackState& playbackState() { return playbackState_; }
    // The file name of the song on the player; empty when none.
    [[nodiscard]] const std::string& loadedFileName() const { return loadedFileName_; }
    // The file of the song on the player as it was opened; empty when none.
    [[nodiscard]] const std::filesystem::path& loadedFilePath() const { return loadedFilePath_; }

    // The views, for the window's tests; null before view() and once the root view's tree deleted them.
    [[nodiscard]] RetroPanelView* mainPanel() const;
    [[nodiscard]] RetroLabel* titleLabel() const;
    [[nodiscard]] DropTargetPanel* dropPanel() const;
    [[nodiscard]] RetroLabel* fileLabel() const;
    [[nodiscard]] RetroLabel* statusLabel() const;
    [[nodiscard]] RetroLabel* tempoLabel() const;
    [[nodiscard]] RetroLabel* keyLabel() const;
    [[nodiscard]] RetroLabel* tracksLabel() const;
    [[nodiscard]] RetroLabel* lengthLabel() const;
    [[nodiscard]] RetroLabel* progressLabel() const;
    [[nodiscard]] RetroLabel* gmModuleLabel() const;
    [[nodiscard]] SevenSegmentCounterView* counterView() const;
    [[nodiscard]] MIDILogoView* logoView() const;
    [[nodiscard]] LoadedBlueRectangleView* moduleZone() const;
    [[nodiscard]] QWidget* ledZone() const;
    [[nodiscard]] BlackLEDActivityView* activityView() const;
    [[nodiscard]] RetroTimelineView* timeline() const;
    [[nodiscard]] MIDITrackBarsView* trackBarsView() const;
    [[nodiscard]] QWidget* transportRow() const;
    [[nodiscard]] RetroButton* clearButton() const;
    [[nodiscard]] RetroButton* rtzButton() const;
    [[nodiscard]] RetroButton* playPauseButton() const;
    [[nodiscard]] RetroButton* stopButton() const;
    [[nodiscard]] RetroButton* loudnessButton() const;

    // ParvelTransportDisplay, over the real views.
    void setStatusText(std::string_view text) override;
    void setCounterText(std::string_view text) override;
    void setProgressText(std::string_view text) override;
    void setTimeline(double position, double duration) override;
    void setTimelineDuration(double duration) override;
    void setTrackBarsProgress(double fraction) override;
    void setPlayPauseTitle(std::string_view title) override;
    void setActivityAnimating(bool animating) override;
    void setLoudnessTitle(std::string_view title) override;
    void setLoudnessEnabled(bool enabled) override;
    void soundAlert() override;

signals:
    // After every report of the player's mode.
    void modeChanged();
    // After a load is applied or fails, and after a clear.
    void songChanged();
    // After a seek, a stop, a return to zero, and whenever the mode becomes idle (a song played to its
    // end returns to zero on its own): the position read back from the player.
    void seeked(double position);

private:
    // Construction and layout (MainViewController.cpp).
    void loadView();
    void viewDidLoad();
    void buildInterface();
    void layoutInterface();
    void describeForAssistiveTechnology();
    void wireObservers();

    // Actions (MainViewControllerActions.cpp).
    void makeLoudVariant(SharedBytes original, ParvelTransportCoordinator::LoudVariantReady ready);

    // File loading (MainViewControllerFileLoading.cpp).
    void deliverLoad(ParvelLoadCoordinator::Generation generation, ParvelLoadResult result);
    MIDIPlayerController::LoadResult applyLoadedFile(ParvelLoadedFile file);
    void handleLoadFailure(const ParvelLoadError& error,
                           const std::optional<MIDIFilePlayerError>& playerError = std::nullopt);
    void resetLoadedMIDIInterface(const std::string& fileText, const std::string& statusText);
    [[nodiscard]] std::string currentStatusText() const;

    Options options_;
    MIDIPlayerController player_;
    ParvelPlaybackState playbackState_;
    ParvelLoadCoordinator loadCoordinator_;
    std::unique_ptr<ParvelTransportCoordinator> transportCoordinator_;
    std::string loadedFileName_;
    // What the status field said when the last load ended or the face was reset, and whether a load
    // is running.
    std::string settledStatus_{MainViewEmptyFace::statusText};
    bool loadRunning_ = false;
    std::filesystem::path loadedFilePath_;

    // The root view is this controller's until a window takes it into its tree (setCentralWidget), and
    // that tree's from then on; the other views belong to the root view's tree. Each is null once its
    // tree has deleted it.
    QPointer<ParvelRootView> rootView_;
    QPointer<RetroPanelView> mainPanel_;
    QPointer<RetroLabel> titleLabel_;
    QPointer<DropTargetPanel> dropPanel_;
    QPointer<RetroLabel> fileLabel_;
    QPointer<RetroLabel> statusLabel_;
    QPointer<RetroLabel> tempoLabel_;
    QPointer<RetroLabel> keyLabel_;
    QPointer<RetroLabel> tracksLabel_;
    QPointer<RetroLabel> lengthLabel_;
    QPointer<RetroLabel> progressLabel_;
    QPointer<RetroLabel> gmModuleLabel_;
    QPointer<SevenSegmentCounterView> counterView_;
    QPointer<MIDILogoView> logoView_;
    QPointer<LoadedBlueRectangleView> moduleZone_;
    QPointer<QWidget> ledZone_;
    QPointer<BlackLEDActivityView> activityView_;
    QPointer<RetroTimelineView> timeline_;
    QPointer<MIDITrackBarsView> trackBarsView_;
    QPointer<QWidget> transportRow_;
    QPointer<RetroButton> clearButton_;
    QPointer<RetroButton> rtzButton_;
    QPointer<RetroButton> playPauseButton_;
    QPointer<RetroButton> stopButton_;
    QPointer<RetroButton> loudnessButton_;
};

} // namespace parvel
