#include "mpris/ParvelMediaControlService.h"

#include "diagnostics/ParvelBetaLog.h"
#include "mpris/ParvelMediaControlTarget.h"
#include "mpris/ParvelMediaPlayer2Adaptor.h"
#include "mpris/ParvelMediaPlayer2PlayerAdaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QStringList>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace parvel {

namespace {

constexpr std::string_view logLabel = "ParvelMediaControlService.start";

qlonglong microseconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) {
        return 0;
    }
    return std::llround(seconds * 1'000'000.0);
}

// The file: URI of a path, byte for byte: every byte but letters, digits, "-._~" and the slashes is
// percent-encoded, so a name in any encoding survives.
QString fileUrl(const std::filesystem::path& path) {
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    if (failed) {
        absolute = path;
    }
    const QByteArray bytes(absolute.c_str());
    return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

} // namespace

ParvelMediaControlService::ParvelMediaControlService(ParvelMediaControlTarget& target, QObject* parent)
    : QObject(parent), target_(target) {
    new ParvelMediaPlayer2Adaptor(*this);
    player_ = new ParvelMediaPlayer2PlayerAdaptor(*this);
}

ParvelMediaControlService::~ParvelMediaControlService() {
    if (running_) {
        connection_.unregisterService(serviceName_);
        connection_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

bool ParvelMediaControlService::start(QDBusConnection connection) {
    if (running_) {
        return true;
    }
    if (!connection.isConnected()) {
        ParvelBetaLog::shared().procedure(logLabel, "No session bus; media keys and media controls are off");
        return false;
    }
    const QString path = QString::fromLatin1(objectPath);
    if (!connection.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        ParvelBetaLog::shared().procedure(logLabel, "Media controls not published: the object path is taken");
        return false;
    }
    // A second instance takes the suffixed name, so both stay reachable.
    QString name = QString::fromLatin1(busName);
    if (!connection.registerService(name)) {
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!connection.registerService(name)) {
            connection.unregisterObject(path);
            ParvelBetaLog::shared().procedure(logLabel,
                                              "Media controls not published: the bus name is taken");
            return false;
        }
    }
    connection_ = connection;
    serviceName_ = name;
    running_ = true;
    published_ = signalledPlayerProperties();
    ParvelBetaLog::shared().procedure(logLabel, "Media controls published as " + name.toStdString());
    return true;
}

void ParvelMediaControlService::modeChanged() {
    publishPlayerChanges();
}

void ParvelMediaControlService::songChanged() {
    ++trackNumber_;
    publishPlayerChanges();
}

void ParvelMediaControlService::seeked(double positionSeconds) {
    if (running_) {
        emit player_->Seeked(microseconds(positionSeconds));
    }
}

QDBusObjectPath ParvelMediaControlService::trackId() const {
    return QDBusObjectPath(QStringLiteral("/parvel/track/") + QString::number(trackNumber_));
}

QVariantMap ParvelMediaControlService::metadata() const {
    if (!target_.hasLoadedSong()) {
        return {};
    }
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
        {QStringLiteral("mpris:length"), durationMicroseconds()},
        {QStringLiteral("xesam:title"), target_.fileName()},
    };
    if (const std::filesystem::path path = target_.filePath(); !path.empty()) {
        metadata.insert(QStringLiteral("xesam:url"), fileUrl(path));
    }
    return metadata;
}

QString ParvelMediaControlService::playbackStatus() const {
    switch (target_.mode()) {
    case PlaybackMode::playing:
        return QStringLiteral("Playing");
    case PlaybackMode::paused:
        return QStringLiteral("Paused");
    case PlaybackMode::idle:
        break;
    }
    return QStringLiteral("Stopped");
}

qlonglong ParvelMediaControlService::positionMicroseconds() const {
    return target_.hasLoadedSong() ? microseconds(target_.positionSeconds()) : 0;
}

qlonglong ParvelMediaControlService::durationMicroseconds() const {
    return target_.hasLoadedSong() ? microseconds(target_.durationSeconds()) : 0;
}

QVariantMap ParvelMediaControlService::signalledPlayerProperties() const {
    const bool loaded = target_.hasLoadedSong();
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanPlay"), loaded},
        {QStringLiteral("CanPause"), loaded},
        {QStringLiteral("CanSeek"), loaded},
    };
}

void ParvelMediaControlService::publishPlayerChanges() {
    if (!running_) {
        return;
    }
    const QVariantMap current = signalledPlayerProperties();
    QVariantMap changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (published_.value(it.key()) != it.value()) {
            changed.insert(it.key(), it.value());
        }
    }
    published_ = current;
    if (changed.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(playerInterface) << changed << QStringList();
    connection_.send(signal);
}

} // namespace parvel
