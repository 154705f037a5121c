#include "app/ParvelSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <unistd.h>

namespace parvel {

namespace {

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

QByteArray request(const QStringList& paths) {
    QByteArray bytes;
    for (const QString& path : paths) {
        // A line feed inside a path would split it; such a file cannot be handed over.
        if (!path.contains(u'\n')) {
            bytes += path.toUtf8() + '\n';
        }
    }
    return bytes + '\n';
}

constexpr qsizetype maximumRequestSize = 1 << 20;

} // namespace

QString ParvelSingleInstance::socketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString name = QStringLiteral("parvel-") + displayTag() + QStringLiteral(".socket");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(name);
    }
    return QDir(QDir::tempPath()).filePath(QStringLiteral("parvel-%1-").arg(getuid()) + name);
}

ParvelSingleInstance::ParvelSingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {}

ParvelSingleInstance::~ParvelSingleInstance() = default;

ParvelSingleInstance::Forwarding
ParvelSingleInstance::forwardToRunningInstance(const QStringList& paths, int timeoutMilliseconds) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(timeoutMilliseconds)) {
        return Forwarding::noneRunning;
    }
    socket.write(request(paths));
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) {
        return Forwarding::noAnswer;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMilliseconds)) {
            return Forwarding::noAnswer;
        }
    }
    return socket.readLine() == "ok\n" ? Forwarding::delivered : Forwarding::noAnswer;
}

bool ParvelSingleInstance::listen(Receiver receiver) {
    receiver_ = std::move(receiver);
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
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // Lines stay in the socket until the closing empty line has arrived.
                const QByteArray pending = socket->peek(socket->bytesAvailable());
                if (pending.size() > maximumRequestSize) {
                    socket->abort();
                    return;
                }
                if (!pending.startsWith('\n') && !pending.contains("\n\n")) {
                    return;
                }
                QStringList paths;
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().chopped(1);
                    if (line.isEmpty()) {
                        break;
                    }
                    paths << QString::fromUtf8(line);
                }
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                if (receiver_) {
                    receiver_(paths);
                }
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
            paths << QFileInfo(QUrl(argument).toLocalFile()).absoluteFilePath();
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
