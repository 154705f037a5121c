#pragma once

#include <QString>

#include <string>

class QDateTime;
class QLocale;

// The medium date and time style of a locale: the locale's long date with the weekday left out and the
// month abbreviated, then its long time with the time zone left out ("Jan 5, 2025 3:04:05 PM" in en_US,
// "5. Jan. 2025 15:04:05" in de_DE).
namespace parvel::ParvelMediumDateTime {

// A QLocale date-time format pattern.
QString format(const QLocale& locale);

// dateTime in the style of locale, as UTF-8.
std::string text(const QDateTime& dateTime, const QLocale& locale);

} // namespace parvel::ParvelMediumDateTime
