/*
 * Formats commit dates for display, either as words relative to now or as a short date and time in
 * the user's locale. Both forms return an empty string for an invalid date.
 */
#include "Views/Git/CommitDates.h"

#include <QLocale>

#include "Models/RelativeDate.h"

namespace corvane::CommitDates {

QString relative(const QDateTime &date, const QDateTime &now)
{
    return date.isValid() ? RelativeDate::named(date, now) : QString();
}

QString abbreviated(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    // The time is converted to local time first, so a UTC commit time is shown in the user's own
    // zone.
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace corvane::CommitDates
