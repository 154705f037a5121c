#include "platform/ParvelEmailComposer.h"

namespace parvel::ParvelEmailComposer {

QStringList composeArguments(const ParvelEmailDraft& draft) {
    // --utf8 first: without it xdg-email reads the texts in the locale's encoding.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), draft.subject,
                          QStringLiteral("--body"), draft.body};
    if (draft.attachment) {
        arguments << QStringLiteral("--attach") << *draft.attachment;
    }
    arguments << draft.recipient;
    return arguments;
}

bool compose(ParvelDesktopHandOffs& handOffs, const ParvelEmailDraft& draft) {
    const std::optional<QString> program = handOffs.findProgram(QStringLiteral("xdg-email"));
    if (!program) {
        return false;
    }
    return handOffs.startDetached(*program, composeArguments(draft));
}

std::optional<QUrl> mailtoURL(const QString& recipient, const QString& subject, const QString& body) {
    if (recipient.isEmpty()) {
        return std::nullopt;
    }
    QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(recipient, "@") +
                         "?subject=" + QUrl::toPercentEncoding(subject) +
                         "&body=" + QUrl::toPercentEncoding(body);
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void openMailto(ParvelDesktopHandOffs& handOffs, const QString& recipient, const QString& subject,
                const QString& body) {
    if (const std::optional<QUrl> url = mailtoURL(recipient, subject, body)) {
        handOffs.openURL(*url);
    }
}

} // namespace parvel::ParvelEmailComposer
