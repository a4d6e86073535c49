#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "Models/DriftModels.h"

namespace corvane {

// Checks a repository's agent context files (".claude/CLAUDE.md", "CLAUDE.md",
// ".claude/context/*.md") for paths that no longer exist, files left unedited for
// long and files grown too long. Reads only; any thread.
namespace DriftDetectionService {

inline constexpr int kLineLimit = 80;
inline constexpr int kSearchDepth = 4;

DriftReport check(const QString &repoPath, const QDateTime &now = QDateTime::currentDateTimeUtc());

// Lines of a text: each line break one separator, a CR LF pair one break.
QStringList splitLines(const QString &text);
// The inline-code texts outside fenced blocks that look like paths, with their lines.
QList<QPair<QString, int>> extractPathClaims(const QString &content);
bool looksLikePath(const QString &text);
int computeScore(const QList<DriftIssue> &issues);

} // namespace DriftDetectionService
} // namespace corvane
