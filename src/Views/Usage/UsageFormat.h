#pragma once

#include <optional>

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace corvane::UsageFormat {

// The platform's named colours the dashboard uses.
inline const QColor kOrange{0xFF, 0x95, 0x00};
inline const QColor kPurple{0xAF, 0x52, 0xDE};
inline const QColor kBlue{0x00, 0x7A, 0xFF};
inline const QColor kGreen{0x34, 0xC7, 0x59};
inline const QColor kGray{0x8E, 0x8E, 0x93};

// 1.5K, 2.0M, 1.2B; below 1,000 the plain integer.
QString formatTokens(qint64 count);
// Orange above 0.8 of the largest, the accent above 0.5, else the faded accent.
QColor barColor(qint64 count, qint64 max, const QColor &accent);
// "yyyy-MM-dd" → "d/M"; anything else unchanged.
QString shortDate(const QString &day);
// "d MMM" in the user's locale and zone.
QString shortMonthDay(const QDateTime &date);
QString friendlyModelName(const QString &model);
QColor modelColor(const QString &model);
// "%.1f%%" of part / total (0 when total < 1).
double share(qint64 part, qint64 total);
QString shareText(double share);

std::optional<QDate> parseDay(const QString &day);
QString dayText(const QDate &date);
// Weeks start on the locale's first day of the week.
bool isThisWeek(const QString &day, const QDate &today);
bool isLastWeek(const QString &day, const QDate &today);
// "+3% from last week", "-25% from last week", "12 this week".
QString weekTrend(qint64 thisWeek, qint64 lastWeek);
// "openai" → "Openai", "azure open ai" → "Azure Open Ai".
QString capitalizedWords(const QString &text);
// Height of a daily bar: fraction × 140, never below 4.
double barHeight(qint64 count, qint64 max);

} // namespace corvane::UsageFormat
