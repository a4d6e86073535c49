#pragma once

#include <QDateTime>
#include <QString>

namespace corvane::RelativeDate {

// A date relative to now in words, with the named forms where they exist ("yesterday",
// "last week", "tomorrow") and otherwise the count and the full unit ("3 weeks ago",
// "in 2 hours"); "now" under a second.
QString named(const QDateTime &date, const QDateTime &now);
// The short form of lists: "3 days ago", "2 hr. ago", "in 5 min.", "now".
QString abbreviated(const QDateTime &date, const QDateTime &now);

} // namespace corvane::RelativeDate
