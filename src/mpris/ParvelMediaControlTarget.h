#pragma once

#include "playback/PlaybackMode.h"

#include <QString>

#include <filesystem>

namespace parvel {

// What the desktop's media controls act on: the application implements it with the same transport
// actions as the window's buttons. Every call is made on the main thread.
class ParvelMediaControlTarget {
public:
    virtual ~ParvelMediaControlTarget() = default;

    // Brings the main window to the front.
    virtual void raise() = 0;
    // Quits as the application's own Quit command does. Called from the event loop, never from inside
    // a bus call.
    virtual void quit() = 0;

    // Called only while a song is loaded; without one the service answers these itself, by doing nothing.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    // Jumps to `seconds`, which lies within [0, durationSeconds()]. Relative seeks arrive here too,
    // already added to the current position and clamped at the start.
    virtual void setPosition(double seconds) = 0;

    // A file: URI, opened through the same path as a file handed over by the desktop
    // (QUrl(uri).toLocalFile() is the path). Called whether or not a song is loaded.
    virtual void openUri(const QString& uri) = 0;

    virtual bool hasLoadedSong() const = 0;
    virtual PlaybackMode mode() const = 0;
    virtual double positionSeconds() const = 0;
    virtual double durationSeconds() const = 0;
    // The loaded song's file name, without its folder.
    virtual QString fileName() const = 0;
    // The loaded song's file as it was opened, folder included.
    virtual std::filesystem::path filePath() const = 0;
};

} // namespace parvel
