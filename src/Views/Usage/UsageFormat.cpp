/*
 * Turns raw usage counts, yyyy-MM-dd day strings and model ids into the text, colours and bar
 * heights that the usage dashboard draws. Each function is a pure helper that keeps no state of
 * its own. shortMonthDay and startOfWeek read the current QLocale. Day strings go through
 * parseDay, which the date helpers share, and dayText writes the same zero-padded form back so
 * that callers can match days by plain string comparison.
 */
#include "Views/Usage/UsageFormat.h"

#include <cmath>
#include <algorithm>

#include <QLocale>
#include <QTimeZone>

namespace corvane::UsageFormat {

QString formatTokens(qint64 count)
{
    // The thresholds are checked from largest to smallest, so each count gets exactly one suffix:
    // 1,234,567 fails the billion test and prints "1.2M".
    const double n = double(count);
    if (count >= 1000000000)
        return QString::asprintf("%.1fB", n / 1e9);
    if (count >= 1000000)
        return QString::asprintf("%.1fM", n / 1e6);
    if (count >= 1000)
        return QString::asprintf("%.1fK", n / 1e3);
    return QString::number(count);
}

QColor barColor(qint64 count, qint64 max, const QColor &accent)
{
    // Worked cases with max 100: a count of 90 gives 0.9 and orange; 60 gives the accent; 50 is
    // not above 0.5, so it falls through to the accent at 60% of its alpha.
    const double fraction = double(count) / double(max);
    if (fraction > 0.8)
        return kOrange;
    if (fraction > 0.5)
        return accent;
    QColor faded = accent;
    faded.setAlphaF(accent.alphaF() * 0.6f);
    return faded;
}

std::optional<QDate> parseDay(const QString &day)
{
    // Rejects anything that is not exactly ten characters with dashes at positions 4 and 7 before
    // any number parsing is done.
    if (day.size() != 10 || day[4] != QLatin1Char('-') || day[7] != QLatin1Char('-'))
        return std::nullopt;
    bool y = false, m = false, d = false;
    const QDate date(day.left(4).toInt(&y), day.mid(5, 2).toInt(&m), day.mid(8, 2).toInt(&d));
    // The toInt flags catch non-digit fields, and isValid rejects impossible dates such as month
    // 13 or day 31 in a 30-day month.
    if (!y || !m || !d || !date.isValid())
        return std::nullopt;
    return date;
}

QString dayText(const QDate &date)
{
    // Zero-padded so the output matches the strings parseDay accepts, which lets UsageView compare
    // it directly against stored day strings.
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString shortDate(const QString &day)
{
    const auto date = parseDay(day);
    if (!date)
        return day;
    // The day comes before the month, with no padding: day 5 of month 3 gives "5/3".
    return QStringLiteral("%1/%2").arg(date->day()).arg(date->month());
}

QString shortMonthDay(const QDateTime &date)
{
    // The value is converted to local time before the date is taken, so a late-evening UTC
    // timestamp lands on the user's own calendar day.
    return QLocale().toString(date.toLocalTime().date(), QStringLiteral("d MMM"));
}

QString friendlyModelName(const QString &model)
{
    static const std::pair<const char *, const char *> kNames[] = {
        {"opus-4-6", "Opus 4.6"},     {"opus-4-5", "Opus 4.5"},   {"sonnet-4-6", "Sonnet 4.6"},
        {"sonnet-4-5", "Sonnet 4.5"}, {"haiku-4-5", "Haiku 4.5"}, {"haiku-3-5", "Haiku 3.5"},
    };
    // The table is searched in order, matching substrings, and the first key found in the id wins.
    // An id matching no key is returned unchanged.
    for (const auto &[key, name] : kNames) {
        if (model.contains(QLatin1StringView(key)))
            return QString::fromLatin1(name);
    }
    return model;
}

QColor modelColor(const QString &model)
{
    // These are substring checks in a fixed order, and an id matching none of the family words
    // gets gray.
    if (model.contains(QLatin1StringView("opus")))
        return kPurple;
    if (model.contains(QLatin1StringView("sonnet")))
        return kBlue;
    if (model.contains(QLatin1StringView("haiku")))
        return kGreen;
    return kGray;
}

double share(qint64 part, qint64 total)
{
    // Example: part 25 of total 200 gives 12.5, and shareText turns that into "12.5%". A total
    // below 1 avoids dividing by zero.
    return total >= 1 ? double(part) / double(total) * 100.0 : 0.0;
}

QString shareText(double value)
{
    return QString::asprintf("%.1f%%", value);
}

namespace {
QDate startOfWeek(const QDate &date)
{
    const int first = int(QLocale().firstDayOfWeek());
    // Steps back to the locale's first weekday. With Monday (1) first, a Sunday (7) gives
    // (7-1+7)%7 = 6 days back; with Sunday first, a Monday gives (1-7+7)%7 = 1.
    return date.addDays(-((date.dayOfWeek() - first + 7) % 7));
}
} // namespace

bool isThisWeek(const QString &day, const QDate &today)
{
    const auto date = parseDay(day);
    // An unparsable day string counts as in neither week.
    return date && startOfWeek(*date) == startOfWeek(today);
}

bool isLastWeek(const QString &day, const QDate &today)
{
    const auto date = parseDay(day);
    return date && startOfWeek(*date) == startOfWeek(today.addDays(-7));
}

QString weekTrend(qint64 thisWeek, qint64 lastWeek)
{
    // With no baseline there is no percentage, so the plain count is shown instead: 0 and 0 give
    // "0 this week".
    if (lastWeek < 1)
        return QString::number(thisWeek) + QStringLiteral(" this week");
    // Example: 30 this week against 40 last week gives -25. The minus comes from the number, so
    // "+" is only prefixed when the change is not negative.
    const double change = double(thisWeek - lastWeek) / double(lastWeek) * 100.0;
    const qint64 rounded = qint64(std::round(change));
    return (thisWeek >= lastWeek ? QStringLiteral("+") : QString()) + QString::number(rounded)
           + QStringLiteral("% from last week");
}

QString capitalizedWords(const QString &text)
{
    // The whole string is lowercased first, so only letters that follow a space, '-' or '_' (or
    // the very first letter) end up uppercase: "AZURE_open" becomes "Azure_Open".
    QString out = text.toLower();
    bool start = true;
    for (QChar &c : out) {
        if (c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            start = true;
        } else if (start) {
            c = c.toUpper();
            start = false;
        }
    }
    return out;
}

double barHeight(qint64 count, qint64 max)
{
    const double fraction = double(count) / double(max);
    // When count and max are both zero, 0/0 is NaN, and that case takes the 4-point minimum.
    if (std::isnan(fraction))
        return 4;
    // Example: 50 of 100 gives 70 points, while 1 of 100 gives 1.4, which is raised to 4 so the
    // bar stays visible.
    return std::max(fraction * 140.0, 4.0);
}

} // namespace corvane::UsageFormat
