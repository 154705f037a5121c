#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace parvel {

class ParvelMediaControlTarget;
class ParvelMediaPlayer2PlayerAdaptor;

// Publishes the application on the session bus as "org.mpris.MediaPlayer2.Parvel" at
// /org/mpris/MediaPlayer2, so media keys, the panel's media controls and the lock screen reach it.
// Lives on the main thread; the target must outlive it. The application makes one once its window and
// controller exist, calls start() and then reports every change through the three notifications.
class ParvelMediaControlService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* busName = "org.mpris.MediaPlayer2.Parvel";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

    explicit ParvelMediaControlService(ParvelMediaControlTarget& target, QObject* parent = nullptr);
    ~ParvelMediaControlService() override;
    ParvelMediaControlService(const ParvelMediaControlService&) = delete;
    ParvelMediaControlService& operator=(const ParvelMediaControlService&) = delete;

    // Registers the object and claims the bus name (when another instance holds it, the name with
    // ".instance<pid>" appended). Without a usable bus this logs one line, answers false and the service
    // stays inert: the notifications below then do nothing.
    bool start(QDBusConnection connection = QDBusConnection::sessionBus());
    [[nodiscard]] bool isRunning() const { return running_; }
    // The name claimed by start(); empty while not running.
    [[nodiscard]] QString serviceName() const { return serviceName_; }

    // The application calls these on the main thread; only real changes reach the bus, so a spare call
    // costs nothing. After every change of the transport mode:
    void modeChanged();
    // After every load or unload, also when the same file is loaded again (a new track id each time):
    void songChanged();
    // After every jump in position, whoever asked for it (the window, the keyboard or the bus).
    void seeked(double positionSeconds);

    // The current track's id; a new one for every loaded song.
    [[nodiscard]] QDBusObjectPath trackId() const;
    [[nodiscard]] QVariantMap metadata() const;
    [[nodiscard]] QString playbackStatus() const;
    [[nodiscard]] qlonglong positionMicroseconds() const;
    [[nodiscard]] qlonglong durationMicroseconds() const;
    [[nodiscard]] ParvelMediaControlTarget& target() const { return target_; }
    [[nodiscard]] QDBusConnection connection() const { return connection_; }

private:
    QVariantMap signalledPlayerProperties() const;
    void publishPlayerChanges();

    ParvelMediaControlTarget& target_;
    ParvelMediaPlayer2PlayerAdaptor* player_ = nullptr;
    QDBusConnection connection_{QString()};
    QString serviceName_;
    bool running_ = false;
    std::uint64_t trackNumber_ = 0;
    QVariantMap published_;
};

} // namespace parvel
