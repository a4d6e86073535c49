#pragma once

#include <QDateTime>
#include <QString>

namespace corvane::CommitDates {

// Relative to now in full words, with named forms where there are some: "yesterday",
// "last week", "3 hours ago", "in 2 days"; empty for an invalid date. (Now in UTC: the span is
// the same and needs no time-zone lookup, which rows painted by the dozen would pay for.)
QString relative(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTimeUtc());
// An abbreviated date with a shortened time in the user's locale.
QString abbreviated(const QDateTime &date);

} // namespace corvane::CommitDates
