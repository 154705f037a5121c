#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace parvel::testing {

// Collects the signals one bus connection receives from the media-control object.
class BusSignalRecorder : public QObject {
    Q_OBJECT

public:
    QList<QDBusMessage> messages;

    bool listen(QDBusConnection connection, const QString& service, const QString& interface,
                const QString& name) {
        return connection.connect(service, QStringLiteral("/org/mpris/MediaPlayer2"), interface, name, this,
                                  SLOT(record(QDBusMessage)));
    }

public slots:
    void record(const QDBusMessage& message) { messages.append(message); }
};

} // namespace parvel::testing
