#include "diagnostics/ParvelMediumDateTime.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace parvel {
namespace {

// A Sunday afternoon, so that a leftover weekday or a 24-hour clock shows.
QDateTime sample() {
    return QDateTime(QDate(2025, 1, 5), QTime(15, 44, 37), QTimeZone::utc());
}

TEST(ParvelMediumDateTime, KnownLocalesReadAsTheirMediumStyle) {
    struct Case {
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {"en_US", "Jan 5, 2025 3:44:37 PM"},
        {"en_GB", "5 Jan 2025 15:44:37"},
        {"de_DE", "5. Jan. 2025 15:44:37"},
        {"fr_FR", "5 janv. 2025 15:44:37"},
        {"es_ES", "5 de ene de 2025 15:44:37"},
        {"ja_JP", "2025\u5E741\u67085\u65E5 15\u664244\u520637\u79D2"},
        {"zh_CN", "2025\u5E741\u67085\u65E5 15:44:37"},
        {"hu_HU", "2025. jan. 5. 15:44:37"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        EXPECT_EQ(ParvelMediumDateTime::text(sample(), locale), c.text)
            << "pattern " << ParvelMediumDateTime::format(locale).toStdString();
    }
}

TEST(ParvelMediumDateTime, EveryLocaleGivesDateAndTimeToTheSecondWithoutWeekdayOrZone) {
    const QDateTime moment = sample();
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString pattern = ParvelMediumDateTime::format(locale);
        const QString text = locale.toString(moment, pattern);
        SCOPED_TRACE(locale.name().toStdString() + " long " +
                     locale.dateTimeFormat(QLocale::LongFormat).toStdString() + " -> " +
                     pattern.toStdString() + " -> " + text.toStdString());
        EXPECT_TRUE(text.contains(locale.toString(moment, QStringLiteral("yyyy"))));
        EXPECT_TRUE(text.contains(locale.toString(moment, QStringLiteral("m"))));
        EXPECT_TRUE(text.contains(locale.toString(moment, QStringLiteral("ss"))));
        EXPECT_FALSE(text.contains(locale.dayName(7, QLocale::LongFormat)));
        EXPECT_FALSE(text.contains(QStringLiteral("UTC")));
        EXPECT_EQ(text, text.trimmed());
    }
}

} // namespace
} // namespace parvel
