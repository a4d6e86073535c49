#include "Views/Git/CommitDates.h"

#include <cstdlib>

#include <QLocale>

namespace corvane::CommitDates {

QString relative(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return {};
    const qint64 seconds = date.secsTo(now);
    const bool future = seconds < 0;
    const qint64 s = std::abs(seconds);
    struct Unit
    {
        qint64 length;
        const char *name;
        const char *past;   // the named form of one unit back
        const char *coming; // and of one unit ahead
    };
    static const Unit units[] = {
        {365LL * 86400, "year", "last year", "next year"},
        {30LL * 86400, "month", "last month", "next month"},
        {7LL * 86400, "week", "last week", "next week"},
        {86400, "day", "yesterday", "tomorrow"},
        {3600, "hour", nullptr, nullptr},
        {60, "minute", nullptr, nullptr},
        {1, "second", nullptr, nullptr},
    };
    for (const Unit &unit : units) {
        if (s < unit.length)
            continue;
        const qint64 n = s / unit.length;
        if (n == 1 && unit.past)
            return QLatin1String(future ? unit.coming : unit.past);
        const QString text = QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit.name)).arg(n == 1 ? "" : "s");
        return future ? QStringLiteral("in ") + text : text + QStringLiteral(" ago");
    }
    return QStringLiteral("now");
}

QString abbreviated(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

} // namespace corvane::CommitDates
