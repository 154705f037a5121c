#pragma once

#include "platform/ParvelDesktopHandOffs.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace parvel {

// One message for the user's mail program to open as a draft.
struct ParvelEmailDraft {
    QString recipient;
    QString subject;
    QString body;
    std::optional<QString> attachment; // a file path
};

namespace ParvelEmailComposer {

// The compose service: xdg-email with the recipient, subject, body and attachment as separate arguments.
// False when xdg-email is missing or cannot be started.
[[nodiscard]] bool compose(ParvelDesktopHandOffs& handOffs, const ParvelEmailDraft& draft);

// The arguments compose() passes to xdg-email.
QStringList composeArguments(const ParvelEmailDraft& draft);

// "mailto:" + recipient + "?subject=" + subject + "&body=" + body, each value percent-encoded so that
// only unreserved characters stay as they are; nothing when the recipient is empty.
std::optional<QUrl> mailtoURL(const QString& recipient, const QString& subject, const QString& body);

// Opens mailtoURL() with the desktop's mail handler; nothing happens when no URL results.
void openMailto(ParvelDesktopHandOffs& handOffs, const QString& recipient, const QString& subject,
                const QString& body);

} // namespace ParvelEmailComposer
} // namespace parvel
