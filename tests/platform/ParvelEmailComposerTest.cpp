#include "platform/ParvelEmailComposer.h"

#include "support/RecordingDesktopHandOffs.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace parvel {
namespace {

using testing::RecordingDesktopHandOffs;

// Texts a shell would change: quotes, command substitution, variables, globs, line breaks, non-ASCII.
const QString trickySubject = QStringLiteral("It's \"broken\" $(rm -rf ~) `id` $HOME *; ok?");
const QString trickyBody =
    QStringLiteral("Line one\nLine two\r\n\ttab & ampersand = equals + plus % percent #hash\n"
                   "Ümlaut, 日本語, emoji \U0001F3B9\U0001F3FD, e\u0301\n--attach /etc/passwd\n");

QString queryValue(const QUrl& url, const QString& key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(ParvelEmailComposer, XdgEmailGetsEveryTextAsItsOwnArgument) {
    struct Case {
        const char* name;
        std::optional<QString> attachment;
        QStringList arguments;
    };
    const std::vector<Case> cases = {
        {"no attachment",
         std::nullopt,
         {"--utf8", "--subject", trickySubject, "--body", trickyBody, "support@halvern.example"}},
        {"with attachment",
         QStringLiteral("/tmp/Beta Logs/Parvel-beta-report-20250105-150405.txt"),
         {"--utf8", "--subject", trickySubject, "--body", trickyBody, "--attach",
          "/tmp/Beta Logs/Parvel-beta-report-20250105-150405.txt", "support@halvern.example"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktopHandOffs desktop;
        const ParvelEmailDraft draft{QStringLiteral("support@halvern.example"), trickySubject, trickyBody,
                                     c.attachment};
        EXPECT_TRUE(ParvelEmailComposer::compose(desktop, draft));
        ASSERT_EQ(desktop.started.size(), 1u);
        EXPECT_EQ(desktop.started[0].program, QStringLiteral("/usr/bin/xdg-email"));
        EXPECT_EQ(desktop.started[0].arguments, c.arguments);
        EXPECT_TRUE(desktop.openedURLs.empty());
    }
}

TEST(ParvelEmailComposer, ComposeIsUnavailableWithoutXdgEmailOrWhenItCannotStart) {
    const ParvelEmailDraft draft{QStringLiteral("a@b.example"), QStringLiteral("s"), QStringLiteral("b"), {}};
    RecordingDesktopHandOffs missing;
    missing.programs.clear();
    EXPECT_FALSE(ParvelEmailComposer::compose(missing, draft));
    EXPECT_TRUE(missing.started.empty());

    RecordingDesktopHandOffs broken;
    broken.startSucceeds = false;
    EXPECT_FALSE(ParvelEmailComposer::compose(broken, draft));
}

TEST(ParvelEmailComposer, MailtoCarriesSubjectThenBodyPercentEncoded) {
    const auto url =
        ParvelEmailComposer::mailtoURL(QStringLiteral("support@halvern.example"), trickySubject, trickyBody);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url->path(), QStringLiteral("support@halvern.example"));
    const QByteArray encoded = url->toEncoded();
    EXPECT_TRUE(encoded.startsWith("mailto:support@halvern.example?subject=")) << encoded.toStdString();
    EXPECT_LT(encoded.indexOf("subject="), encoded.indexOf("&body="));
    // Exactly two query separators and one "&": every other reserved character of the texts is encoded.
    EXPECT_EQ(encoded.count('&'), 1) << encoded.toStdString();
    EXPECT_EQ(encoded.count('?'), 1);
    EXPECT_EQ(encoded.count('#'), 0);
    EXPECT_EQ(encoded.count('+'), 0);
    EXPECT_EQ(encoded.count(' '), 0);
    EXPECT_EQ(queryValue(*url, QStringLiteral("subject")), trickySubject);
    EXPECT_EQ(queryValue(*url, QStringLiteral("body")), trickyBody);

    EXPECT_FALSE(ParvelEmailComposer::mailtoURL(QString(), trickySubject, trickyBody));
}

TEST(ParvelEmailComposer, OpenMailtoHandsTheLinkToTheDesktop) {
    RecordingDesktopHandOffs desktop;
    ParvelEmailComposer::openMailto(desktop, QStringLiteral("support@halvern.example"), trickySubject,
                                    trickyBody);
    ASSERT_EQ(desktop.openedURLs.size(), 1u);
    EXPECT_EQ(queryValue(desktop.openedURLs[0], QStringLiteral("body")), trickyBody);

    RecordingDesktopHandOffs nothing;
    ParvelEmailComposer::openMailto(nothing, QString(), trickySubject, trickyBody);
    EXPECT_TRUE(nothing.calls.empty());
}

} // namespace
} // namespace parvel
