/*
 * Words how far a date lies from now by picking the largest fitting unit from one of two tables,
 * which differ only in their unit names and in whether a one-unit span has a named form.
 */
#include "Models/RelativeDate.h"

#include <cstdlib>
#include <span>

namespace corvane::RelativeDate {

namespace {

struct Unit
{
    qint64 seconds;
    const char *singular;
    const char *plural;
    const char *past = nullptr;   // the named form of one unit back, if any
    const char *future = nullptr; // and of one unit ahead
};

constexpr qint64 kDay = 86400;

// Largest first, so the first unit that fits is the largest; a year is 365 days and a month 30.
const Unit kNamed[] = {
    {365 * kDay, "year", "years", "last year", "next year"},
    {30 * kDay, "month", "months", "last month", "next month"},
    {7 * kDay, "week", "weeks", "last week", "next week"},
    {kDay, "day", "days", "yesterday", "tomorrow"},
    {3600, "hour", "hours"},
    {60, "minute", "minutes"},
    {1, "second", "seconds"},
};

const Unit kAbbreviated[] = {
    {365 * kDay, "yr.", "yr."}, {30 * kDay, "mo.", "mo."}, {7 * kDay, "wk.", "wk."}, {kDay, "day", "days"},
    {3600, "hr.", "hr."},       {60, "min.", "min."},      {1, "sec.", "sec."},
};

// The largest unit that fits the span: its named form for one unit where there is one, else the count.
QString format(const QDateTime &date, const QDateTime &now, std::span<const Unit> units)
{
    // Positive when the date is in the past, negative when it lies ahead.
    const qint64 seconds = date.secsTo(now);
    const bool future = seconds < 0;
    const qint64 span = std::llabs(seconds);
    for (const Unit &unit : units) {
        if (span < unit.seconds)
            continue;
        // Integer division rounds down: 47 hours back is one day, hence "yesterday", and 90
        // minutes back is "1 hour ago" because hours have no named form.
        const qint64 count = span / unit.seconds;
        const char *namedForm = future ? unit.future : unit.past;
        if (count == 1 && namedForm)
            return QString::fromLatin1(namedForm);
        const QString amount =
            QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? unit.singular : unit.plural));
        return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
    }
    return QStringLiteral("now");
}

} // namespace

QString named(const QDateTime &date, const QDateTime &now)
{
    return format(date, now, kNamed);
}

QString abbreviated(const QDateTime &date, const QDateTime &now)
{
    return format(date, now, kAbbreviated);
}

} // namespace corvane::RelativeDate
