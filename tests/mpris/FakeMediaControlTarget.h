#pragma once

#include "mpris/ParvelMediaControlService.h"
#include "mpris/ParvelMediaControlTarget.h"
#include "playback/PlaybackTestSupport.h"

#include <QPointer>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvel::testing {

// Records every command in a journal and, as the application does, reports the resulting changes back
// to the service: a new mode after play/pause/stop, Seeked after a jump.
class FakeMediaControlTarget : public ParvelMediaControlTarget {
public:
    std::vector<std::string> journal;
    QPointer<ParvelMediaControlService> service;
    bool loaded = false;
    PlaybackMode currentMode = PlaybackMode::idle;
    double position = 0.0;
    double duration = 0.0;
    QString name;
    std::filesystem::path path;

    // Loads a song as the application would: idle at its start, then tells the service.
    void load(const QString& fileName, double seconds) {
        loaded = true;
        name = fileName;
        path = std::filesystem::path("/music") / fileName.toStdString();
        duration = seconds;
        position = 0.0;
        currentMode = PlaybackMode::idle;
        if (service) {
            service->songChanged();
        }
    }

    void setMode(PlaybackMode mode) {
        currentMode = mode;
        if (service) {
            service->modeChanged();
        }
    }

    void raise() override { journal.push_back("raise"); }
    void quit() override { journal.push_back("quit"); }
    void play() override {
        journal.push_back("play");
        setMode(PlaybackMode::playing);
    }
    void pause() override {
        journal.push_back("pause");
        setMode(PlaybackMode::paused);
    }
    void playPause() override {
        journal.push_back("playPause");
        setMode(currentMode == PlaybackMode::playing ? PlaybackMode::paused : PlaybackMode::playing);
    }
    void stop() override {
        journal.push_back("stop");
        position = 0.0;
        setMode(PlaybackMode::idle);
    }
    void setPosition(double seconds) override {
        journal.push_back("setPosition(" + num(seconds) + ")");
        position = seconds;
        if (service) {
            service->seeked(seconds);
        }
    }
    void openUri(const QString& uri) override { journal.push_back("openUri(" + uri.toStdString() + ")"); }

    bool hasLoadedSong() const override { return loaded; }
    PlaybackMode mode() const override { return currentMode; }
    double positionSeconds() const override { return position; }
    double durationSeconds() const override { return duration; }
    QString fileName() const override { return name; }
    std::filesystem::path filePath() const override { return path; }
};

} // namespace parvel::testing
