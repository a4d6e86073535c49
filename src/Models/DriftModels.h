#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace corvane {

enum class DriftSeverity
{
    error,
    warning,
    info
};

enum class DriftCode
{
    missingPath,
    staleFile,
    lineLimitExceeded,
    unreadableFile // not a regular file inside the repository, or too large: not read
};

QString rawValue(DriftSeverity severity);
QString rawValue(DriftCode code);

// One finding in an agent context file.
struct DriftIssue
{
    QUuid id = QUuid::createUuid();
    QString file; // relative to the repository
    std::optional<int> line; // from 1; missing paths only
    DriftSeverity severity = DriftSeverity::warning;
    DriftCode code = DriftCode::missingPath;
    QString message;
};

// The drift check of one repository's agent context files.
struct DriftReport
{
    QList<DriftIssue> issues;
    int score = 100; // 0 to 100, 100 best
    QStringList checkedFiles;
    QDateTime checkedAt = QDateTime::currentDateTimeUtc();

    QList<DriftIssue> errors() const;
    QList<DriftIssue> warnings() const;
    static DriftReport empty() { return {}; }
};

} // namespace corvane
