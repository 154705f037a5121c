#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace parvel {

// What Parvel hands to other programs of the desktop. The real desktop is the default; tests put a
// recording double in its place. Main thread only.
class ParvelDesktopHandOffs {
public:
    virtual ~ParvelDesktopHandOffs() = default;

    // The hand-offs in use.
    static ParvelDesktopHandOffs& current();
    // Replaces what current() answers until called again; nullptr brings back the real desktop.
    static void setCurrentForTesting(ParvelDesktopHandOffs* handOffs);

    // The full path of a program found on PATH.
    virtual std::optional<QString> findProgram(const QString& name) = 0;
    // Starts a program with an argument vector, without waiting for it; false when it cannot be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Opens a URL with the desktop's handler for its scheme.
    virtual bool openURL(const QUrl& url) = 0;
    // Asks the file manager (org.freedesktop.FileManager1.ShowItems) to show the files selected. `done`,
    // the continuation of this one request, runs once on the main thread with whether it answered:
    // later, or at once when there is no session bus to ask.
    virtual void showItemsInFileManager(const QList<QUrl>& files, std::function<void(bool)> done) = 0;
    // The system alert sound.
    virtual void beep() = 0;
};

} // namespace parvel
