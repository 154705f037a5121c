#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace parvel {

// One Parvel per user and display: a later start hands its files to the running one over a local socket
// and ends.
//
// Protocol: the newcomer sends its absolute file paths, each UTF-8 and ending in a line feed, then an empty
// line; the running one answers "ok" and a line feed once it has taken them.
class ParvelSingleInstance {
public:
    // Receives the paths handed over by a later start (possibly none), on the main thread.
    using Receiver = std::function<void(const QStringList& paths)>;

    // The socket for this user and display: in XDG_RUNTIME_DIR when set, else in the temporary directory.
    static QString socketPath();

    explicit ParvelSingleInstance(QString socketPath = ParvelSingleInstance::socketPath());
    ~ParvelSingleInstance();
    ParvelSingleInstance(const ParvelSingleInstance&) = delete;
    ParvelSingleInstance& operator=(const ParvelSingleInstance&) = delete;

    enum class Forwarding {
        delivered,   // a running Parvel acknowledged the paths
        noneRunning, // nobody listens on the socket
        noAnswer,    // something listens but did not acknowledge in time
    };
    [[nodiscard]] Forwarding forwardToRunningInstance(const QStringList& paths,
                                                      int timeoutMilliseconds = 5000) const;

    // Starts answering later starts; false when the socket could not be created. Call it only after
    // forwardToRunningInstance found none running: a socket that is still there is then a killed
    // process's and is replaced.
    bool listen(Receiver receiver);

private:
    QString socketPath_;
    std::unique_ptr<QLocalServer> server_;
    Receiver receiver_;
};

// The files of a command line: `file:` URLs become their local paths; everything else is a path, made
// absolute against the current directory.
[[nodiscard]] QStringList absoluteFilePaths(const QStringList& arguments, bool* allWereURLs = nullptr);

} // namespace parvel
