#include "mpris/ParvelMediaPlayer2PlayerAdaptor.h"

#include "mpris/ParvelMediaControlService.h"
#include "mpris/ParvelMediaControlTarget.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QUrl>

#include <limits>

namespace parvel {

ParvelMediaPlayer2PlayerAdaptor::ParvelMediaPlayer2PlayerAdaptor(ParvelMediaControlService& service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

QString ParvelMediaPlayer2PlayerAdaptor::playbackStatus() const {
    return service_.playbackStatus();
}

QVariantMap ParvelMediaPlayer2PlayerAdaptor::metadata() const {
    return service_.metadata();
}

qlonglong ParvelMediaPlayer2PlayerAdaptor::position() const {
    return service_.positionMicroseconds();
}

bool ParvelMediaPlayer2PlayerAdaptor::hasLoadedSong() const {
    return service_.target().hasLoadedSong();
}

void ParvelMediaPlayer2PlayerAdaptor::Pause() {
    if (hasLoadedSong()) {
        service_.target().pause();
    }
}

void ParvelMediaPlayer2PlayerAdaptor::PlayPause() {
    if (hasLoadedSong()) {
        service_.target().playPause();
    }
}

void ParvelMediaPlayer2PlayerAdaptor::Stop() {
    if (hasLoadedSong()) {
        service_.target().stop();
    }
}

void ParvelMediaPlayer2PlayerAdaptor::Play() {
    if (hasLoadedSong()) {
        service_.target().play();
    }
}

void ParvelMediaPlayer2PlayerAdaptor::Seek(qlonglong Offset) {
    if (!hasLoadedSong()) {
        return;
    }
    const qlonglong current = service_.positionMicroseconds();
    qlonglong wanted = 0;
    if (__builtin_add_overflow(current, Offset, &wanted)) {
        wanted = Offset < 0 ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
    }
    // Past the end means "go to the next track", and there is none.
    if (wanted > service_.durationMicroseconds()) {
        return;
    }
    service_.target().setPosition(wanted < 0 ? 0.0 : static_cast<double>(wanted) / 1'000'000.0);
}

void ParvelMediaPlayer2PlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    // A track id from before the last load is stale: the caller meant another song.
    if (!hasLoadedSong() || TrackId != service_.trackId()) {
        return;
    }
    if (Position < 0 || Position > service_.durationMicroseconds()) {
        return;
    }
    service_.target().setPosition(static_cast<double>(Position) / 1'000'000.0);
}

void ParvelMediaPlayer2PlayerAdaptor::OpenUri(const QString& Uri, const QDBusMessage& message) {
    const QUrl url(Uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty()) {
        message.setDelayedReply(true);
        service_.connection().send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("Only file: URIs can be opened: ") + Uri));
        return;
    }
    service_.target().openUri(Uri);
}

} // namespace parvel
