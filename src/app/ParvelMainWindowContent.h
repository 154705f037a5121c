#pragma once

#include "app/ParvelMainContent.h"
#include "engine/PlaybackEngine.h"
#include "mpris/ParvelMediaControlTarget.h"
#include "ui/MainViewController.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace parvel {

class ParvelMediaControlService;

// The main window's content as the application sees it: the main view controller behind the menus,
// the desktop's open requests and the desktop's media controls.
//
// Sends: songChanged (below), after the controller's songChanged and after the media controls heard it.
// Owns: the main view controller and the media controls; the delegate's actions are the delegate's.
// Thread: main thread only; the sound engine's reports are handed to it on the main thread.
class ParvelMainWindowContent final : public QObject,
                                      public ParvelMainContent,
                                      public ParvelMediaControlTarget {
    Q_OBJECT

public:
    struct DelegateActions {
        // The path of files handed over by the desktop.
        std::function<void(const QList<QUrl>&)> openURLs;
        std::function<void()> raise;
        std::function<void()> quit;
    };

    ParvelMainWindowContent(std::shared_ptr<MIDIFilePlayerFactory> factory,
                            MainViewController::Options options);
    ~ParvelMainWindowContent() override;

    MainViewController& controller() { return controller_; }
    void setDelegateActions(DelegateActions actions) { actions_ = std::move(actions); }
    // Publishes the media controls on the session bus (once); answers whether they are published.
    bool startMediaControls();
    ParvelMediaControlService* mediaControls() const { return mediaControls_.get(); }
    // Shows in the status field a SoundFont that failed to load (once the engine knows) and a lost sound
    // output; `ready` hears of a successful load. Handlers run on the UI thread.
    void watchSoundEngine(PlaybackEngine& engine, std::function<void(const PlaybackEngineInfo&)> ready = {});

    // ParvelMainContent
    QWidget* view() override { return controller_.view(); }
    void load(const std::filesystem::path& url) override { controller_.load(url); }
    void openFile() override { controller_.openFile(); }
    void playPause() override { controller_.playPause(); }
    void rtz() override { controller_.rtz(); }
    void stop() override { controller_.stop(); }

    // ParvelMediaControlTarget
    void raise() override;
    void quit() override;
    void play() override;
    void pause() override;
    void setPosition(double seconds) override { controller_.seek(seconds); }
    void openUri(const QString& uri) override;
    bool hasLoadedSong() const override { return controller_.player().hasLoadedSong(); }
    PlaybackMode mode() const override { return controller_.player().mode(); }
    double positionSeconds() const override { return controller_.player().position(); }
    double durationSeconds() const override { return controller_.player().duration(); }
    QString fileName() const override { return QString::fromStdString(controller_.loadedFileName()); }
    std::filesystem::path filePath() const override { return controller_.loadedFilePath(); }

signals:
    // After every song change, with its file name (empty when unloaded).
    void songChanged(const std::string& fileName);

private:
    MainViewController controller_;
    DelegateActions actions_;
    // Declared last: it refers to this target and goes first.
    std::unique_ptr<ParvelMediaControlService> mediaControls_;
};

} // namespace parvel
