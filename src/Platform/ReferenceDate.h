#pragma once

#include <QDateTime>

namespace corvane {

// Dates stored as seconds since 2001-01-01T00:00:00Z, the form the
// application's JSON state files and the agents' shared files use.
namespace ReferenceDate {

inline constexpr qint64 kUnixOffsetSeconds = 978307200;

inline double toSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kUnixOffsetSeconds * 1000) / 1000;
}

inline QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000) + kUnixOffsetSeconds * 1000, Qt::UTC);
}

} // namespace ReferenceDate

} // namespace corvane
