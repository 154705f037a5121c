#include "platform/ParvelDesktopHandOffs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

    bool openURL(const QUrl& url) override {
        if (QDesktopServices::openUrl(url)) {
            return true;
        }
        // Platforms without URL services of their own (offscreen, some minimal ones) still have the
        // desktop's opener, which is what Qt itself runs on the others.
        const std::optional<QString> opener = findProgram(QStringLiteral("xdg-open"));
        return opener && startDetached(*opener, {QString::fromUtf8(url.toEncoded())});
    }

    void showItemsInFileManager(const QList<QUrl>& files, std::function<void(bool)> done) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            done(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        QStringList uris;
        for (const QUrl& file : files) {
            uris << QString::fromUtf8(file.toEncoded());
        }
        call << uris << QString(); // the startup id: none
        // Asynchronous: a file manager the bus has to start first may take a while to answer.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             const bool answered = !finished->isError();
                             finished->deleteLater();
                             done(answered);
                         });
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
