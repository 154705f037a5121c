#include "mpris/ParvelMediaPlayer2Adaptor.h"

#include "mpris/ParvelMediaControlService.h"
#include "mpris/ParvelMediaControlTarget.h"
#include "platform/ParvelBundleInformation.h"

#include <QMetaObject>

namespace parvel {

ParvelMediaPlayer2Adaptor::ParvelMediaPlayer2Adaptor(ParvelMediaControlService& service)
    : QDBusAbstractAdaptor(&service), service_(service) {}

QString ParvelMediaPlayer2Adaptor::identity() const {
    return QString::fromStdString(
        ParvelBundleInformation::main().displayName(ParvelBundleInformation::EmptyName::skipped));
}

QStringList ParvelMediaPlayer2Adaptor::supportedMimeTypes() const {
    return {QStringLiteral("audio/midi"), QStringLiteral("audio/x-midi"), QStringLiteral("audio/midi-clip")};
}

void ParvelMediaPlayer2Adaptor::Raise() {
    service_.target().raise();
}

void ParvelMediaPlayer2Adaptor::Quit() {
    // Later, so the caller gets its reply before the application goes away.
    QMetaObject::invokeMethod(
        &service_, [&service = service_] { service.target().quit(); }, Qt::QueuedConnection);
}

} // namespace parvel
