#pragma once

#include "app/ParvelSingleInstanceError.h"
#include "base/Expected.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <unistd.h>

#include <memory>

class QLocalServer;

namespace parvel {

// One Parvel per user and display: a later start hands its files to the running one over a local socket
// and ends. Both ends talk only to a peer of their own user (the socket's peer credentials).
//
// Protocol: the newcomer sends the number of paths in decimal and a line feed, then each absolute path in
// UTF-8 followed by a NUL (a path holds any byte but NUL). The running one answers "ready" and a line feed
// once it has the whole list; the newcomer answers "go" and a line feed, and only then are the files
// opened. A newcomer that gives up before that closes the connection and nothing is opened; a running one
// that will not take the list answers "refused" and a line feed.
//
// Made and used on the main thread; the program owns it for its whole run.
class ParvelSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket for this user and display: in XDG_RUNTIME_DIR when that is a private folder of this
    // user, else in a private folder of the temporary directory, made when missing. An error when a
    // folder of that name exists that is not a private folder of this user.
    [[nodiscard]] static Expected<QString, ParvelSingleInstanceError> socketPath();

    // `ownUser` is the user whose peers are accepted, on either end.
    explicit ParvelSingleInstance(QString socketPath, uid_t ownUser = geteuid());
    ~ParvelSingleInstance();
    ParvelSingleInstance(const ParvelSingleInstance&) = delete;
    ParvelSingleInstance& operator=(const ParvelSingleInstance&) = delete;

    enum class Forwarding {
        delivered,   // a running Parvel took the paths and opens them
        noneRunning, // nobody listens on the socket
        noAnswer,    // something listens but did not take the paths in time; it will not open them
        refused,     // the running Parvel would not take the paths
        notOurs,     // another user listens on the socket; nothing was sent
    };
    [[nodiscard]] Forwarding forwardToRunningInstance(const QStringList& paths,
                                                      int timeoutMilliseconds = 5000) const;

    // Starts answering later starts; false when the socket could not be created. Call it only after
    // forwardToRunningInstance found none running: a socket that is still there is then a killed
    // process's and is replaced.
    bool listen();

    [[nodiscard]] const QString& path() const { return socketPath_; }

signals:
    // A later start handed over its paths (possibly none), on the main thread, once its "go" arrived.
    void pathsHandedOver(const QStringList& paths);

private:
    QString socketPath_;
    uid_t ownUser_;
    std::unique_ptr<QLocalServer> server_;
};

// The files of a command line: `file:` URLs (with no host or "localhost") become their local paths;
// everything else is a path, made absolute against the current directory.
[[nodiscard]] QStringList absoluteFilePaths(const QStringList& arguments, bool* allWereURLs = nullptr);

} // namespace parvel
