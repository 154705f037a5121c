#include "platform/ParvelDesktopHandOffs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace parvel {

namespace {

class RealDesktop final : public ParvelDesktopHandOffs {
public:
    std::optional<QString> findProgram(const QString& name) override {
        QString path = QStandardPaths::findExecutable(name);
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }

    bool startDetached(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }

    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool showItemsInFileManager(const QList<QUrl>& files) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return false;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        QStringList uris;
        for (const QUrl& file : files) {
            uris << QString::fromUtf8(file.toEncoded());
        }
        call << uris << QString(); // the startup id: none
        // A file manager that is not running is started by the bus; give it time to answer.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    void beep() override { QApplication::beep(); }
};

ParvelDesktopHandOffs* replacement = nullptr;

} // namespace

ParvelDesktopHandOffs& ParvelDesktopHandOffs::current() {
    static RealDesktop desktop;
    return replacement ? *replacement : desktop;
}

void ParvelDesktopHandOffs::setCurrentForTesting(ParvelDesktopHandOffs* handOffs) {
    replacement = handOffs;
}

} // namespace parvel
