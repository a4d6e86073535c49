/*
 * Supplies the earliest-date sentinel used when a transcript's time is unknown.
 */
#include "Models/ClaudeNativeSession.h"

namespace corvane {

QDateTime ClaudeNativeSession::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace corvane
