#include "app/ParvelSingleInstance.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

namespace parvel {

namespace {

constexpr QByteArrayView readyAnswer = "ready\n";
constexpr QByteArrayView goAnswer = "go\n";
constexpr QByteArrayView refusedAnswer = "refused\n";
constexpr qsizetype maximumRequestSize = qsizetype{16} << 20;
// A count line longer than this is no count.
constexpr qsizetype maximumCountDigits = 9;

// Display names hold characters (":", "/") that do not belong in a file name.
QString displayTag() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
    }
    if (display.isEmpty()) {
        display = QStringLiteral("none");
    }
    QString tag;
    for (QChar c : display) {
        tag += (c.isLetterOrNumber() || c == u'.' || c == u'-') ? c : QChar(u'_');
    }
    return tag;
}

// Why `path` is not a folder that only `user` can enter, or nothing when it is. The link itself is
// looked at, not where it points.
std::optional<std::string> whyNotPrivate(const QString& path, uid_t user) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::generic_category().message(errno);
    }
    if (S_ISLNK(status.st_mode)) {
        return "is a symbolic link";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "is not a folder";
    }
    if (status.st_uid != user) {
        return "belongs to another user";
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return "can be entered by other users";
    }
    return std::nullopt;
}

// The user id of the process at the other end of a connected local socket, when it can be learned.
std::optional<uid_t> peerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return std::nullopt;
    }
    return credentials.uid;
}

QByteArray request(const QStringList& paths) {
    QByteArray bytes = QByteArray::number(paths.size()) + '\n';
    for (const QString& path : paths) {
        bytes += path.toUtf8() + '\0';
    }
    return bytes;
}

struct ParsedRequest {
    enum class State { incomplete, malformed, complete };
    State state = State::incomplete;
    QStringList paths;
    qsizetype size = 0; // the bytes it took, when complete
};

ParsedRequest parseRequest(const QByteArray& bytes) {
    const qsizetype countEnd = bytes.indexOf('\n');
    if (countEnd < 0) {
        return {bytes.size() > maximumCountDigits ? ParsedRequest::State::malformed
                                                  : ParsedRequest::State::incomplete,
                {},
                0};
    }
    const QByteArray countText = bytes.first(countEnd);
    bool isNumber = !countText.isEmpty() && countText.size() <= maximumCountDigits;
    for (const char c : countText) {
        isNumber = isNumber && c >= '0' && c <= '9';
    }
    if (!isNumber) {
        return {ParsedRequest::State::malformed, {}, 0};
    }
    const qsizetype count = countText.toLongLong();
    ParsedRequest parsed;
    qsizetype at = countEnd + 1;
    while (parsed.paths.size() < count) {
        const qsizetype end = bytes.indexOf('\0', at);
        if (end < 0) {
            return {ParsedRequest::State::incomplete, {}, 0};
        }
        parsed.paths << QString::fromUtf8(bytes.sliced(at, end - at));
        at = end + 1;
    }
    parsed.state = ParsedRequest::State::complete;
    parsed.size = at;
    return parsed;
}

// One later start's connection, from its request to its "go".
struct Incoming {
    QByteArray bytes;
    std::optional<QStringList> paths; // set once the whole list has arrived and "ready" was answered
};

} // namespace

Expected<QString, ParvelSingleInstanceError> ParvelSingleInstance::socketPath() {
    const uid_t user = ::geteuid();
    const QString name = QStringLiteral("parvel-") + displayTag() + QStringLiteral(".socket");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && !whyNotPrivate(runtime, user)) {
        return QDir(runtime).filePath(name);
    }
    // The temporary directory is shared by every user, so the name of this folder can be foreseen: it is
    // only used when it is this user's and closed to everyone else. (Not QDir::tempPath(), which answers
    // the current directory when the temporary directory is missing.)
    QString temporary = qEnvironmentVariable("TMPDIR");
    if (temporary.isEmpty()) {
        temporary = QStringLiteral("/tmp");
    }
    const QString folder = QDir::cleanPath(temporary + QStringLiteral("/parvel-%1").arg(user));
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        const int error = errno;
        return ParvelSingleInstanceError{ParvelSingleInstanceError::Kind::folderNotCreated,
                                         folder.toStdString() +
                                             " could not be made: " + std::generic_category().message(error)};
    }
    if (const auto why = whyNotPrivate(folder, user)) {
        return ParvelSingleInstanceError{ParvelSingleInstanceError::Kind::folderNotPrivate,
                                         folder.toStdString() + " " + *why};
    }
    return QDir(folder).filePath(name);
}

ParvelSingleInstance::ParvelSingleInstance(QString socketPath, uid_t ownUser)
    : socketPath_(std::move(socketPath)), ownUser_(ownUser) {}

ParvelSingleInstance::~ParvelSingleInstance() = default;

ParvelSingleInstance::Forwarding
ParvelSingleInstance::forwardToRunningInstance(const QStringList& paths, int timeoutMilliseconds) const {
    const QDeadlineTimer deadline(timeoutMilliseconds);
    const auto remaining = [&deadline] { return static_cast<int>(deadline.remainingTime()); };
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(remaining())) {
        // A listener too busy to take the connection is running all the same.
        return socket.error() == QLocalSocket::SocketTimeoutError ? Forwarding::noAnswer
                                                                  : Forwarding::noneRunning;
    }
    if (peerUser(socket.socketDescriptor()) != ownUser_) {
        socket.abort();
        return Forwarding::notOurs;
    }
    socket.write(request(paths));
    while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState) {
        if (!socket.waitForBytesWritten(remaining())) {
            break;
        }
    }
    // Closing before "go" tells a late listener to drop the paths.
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState || !socket.waitForReadyRead(remaining())) {
            return socket.canReadLine() && socket.readLine() == refusedAnswer ? Forwarding::refused
                                                                              : Forwarding::noAnswer;
        }
    }
    const QByteArray answer = socket.readLine();
    if (answer == refusedAnswer) {
        return Forwarding::refused;
    }
    if (answer != readyAnswer) {
        return Forwarding::noAnswer;
    }
    socket.write(goAnswer.data(), goAnswer.size());
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return Forwarding::noAnswer;
        }
    }
    return Forwarding::delivered;
}

bool ParvelSingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        // Nobody answered on it (forwardToRunningInstance came first), so it is a killed process's.
        QLocalServer::removeServer(socketPath_);
        if (!server_->listen(socketPath_)) {
            server_.reset();
            return false;
        }
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (peerUser(socket->socketDescriptor()) != ownUser_) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto incoming = std::make_shared<Incoming>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, incoming] {
                incoming->bytes += socket->readAll();
                if (!incoming->paths) {
                    ParsedRequest parsed = parseRequest(incoming->bytes);
                    if (parsed.state == ParsedRequest::State::incomplete &&
                        incoming->bytes.size() <= maximumRequestSize) {
                        return;
                    }
                    if (parsed.state != ParsedRequest::State::complete) {
                        socket->write(refusedAnswer.data(), refusedAnswer.size());
                        socket->disconnectFromServer();
                        return;
                    }
                    incoming->paths = std::move(parsed.paths);
                    incoming->bytes.remove(0, parsed.size);
                    socket->write(readyAnswer.data(), readyAnswer.size());
                    socket->flush();
                }
                // The files open only once the newcomer has heard that they were taken.
                const QByteArrayView received(incoming->bytes);
                if (received.size() < goAnswer.size()) {
                    if (!goAnswer.startsWith(received)) {
                        socket->abort();
                    }
                    return;
                }
                if (received != goAnswer) {
                    socket->abort();
                    return;
                }
                const QStringList paths = std::move(*incoming->paths);
                QObject::disconnect(socket, &QLocalSocket::readyRead, nullptr, nullptr);
                socket->disconnectFromServer();
                emit pathsHandedOver(paths);
            });
        }
    });
    return true;
}

QStringList absoluteFilePaths(const QStringList& arguments, bool* allWereURLs) {
    QStringList paths;
    bool urls = !arguments.isEmpty();
    for (const QString& argument : arguments) {
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            QUrl url(argument);
            // "localhost" names this machine, as no host does (QUrl lowers the host's case).
            if (url.host() == QStringLiteral("localhost")) {
                url.setHost(QString());
            }
            paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
        } else {
            urls = false;
            paths << QFileInfo(argument).absoluteFilePath();
        }
    }
    if (allWereURLs) {
        *allWereURLs = urls;
    }
    return paths;
}

} // namespace parvel
