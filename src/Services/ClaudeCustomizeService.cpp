#include "Services/ClaudeCustomizeService.h"

#include <QDir>

namespace corvane {

std::optional<QString> ClaudeCustomizeService::decisionLogURL(const std::optional<QString> &repoPath)
{
    if (!repoPath || repoPath->isEmpty())
        return std::nullopt;
    return QDir(*repoPath).filePath(QStringLiteral(".claude/decisions.md"));
}

} // namespace corvane
