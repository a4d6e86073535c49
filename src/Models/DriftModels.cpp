/*
 * Gives the stored names of the drift severity and code enums, and filters a report's issues by
 * severity.
 */
#include "Models/DriftModels.h"

namespace corvane {

QString rawValue(DriftSeverity severity)
{
    switch (severity) {
    case DriftSeverity::error:
        return QStringLiteral("error");
    case DriftSeverity::warning:
        return QStringLiteral("warning");
    case DriftSeverity::info:
        // info leaves the switch for the shared return, so a value not matched above also yields
        // "info".
        break;
    }
    return QStringLiteral("info");
}

QString rawValue(DriftCode code)
{
    switch (code) {
    case DriftCode::missingPath:
        return QStringLiteral("missingPath");
    case DriftCode::staleFile:
        return QStringLiteral("staleFile");
    case DriftCode::unreadableFile:
        return QStringLiteral("unreadableFile");
    case DriftCode::lineLimitExceeded:
        // lineLimitExceeded leaves the switch for the shared return, so a value not matched above
        // also yields "lineLimitExceeded".
        break;
    }
    return QStringLiteral("lineLimitExceeded");
}

QList<DriftIssue> DriftReport::errors() const
{
    QList<DriftIssue> out;
    // Matching issues are copied in report order. Info issues appear in neither errors() nor
    // warnings().
    for (const DriftIssue &issue : issues)
        if (issue.severity == DriftSeverity::error)
            out << issue;
    return out;
}

QList<DriftIssue> DriftReport::warnings() const
{
    QList<DriftIssue> out;
    for (const DriftIssue &issue : issues)
        if (issue.severity == DriftSeverity::warning)
            out << issue;
    return out;
}

} // namespace corvane
