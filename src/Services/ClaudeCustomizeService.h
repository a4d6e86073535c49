#pragma once

#include <optional>

#include <QString>

namespace corvane {

// Where the default agent's customisation files of a repository live.
class ClaudeCustomizeService
{
public:
    ClaudeCustomizeService() = delete;

    // "<repo>/.claude/decisions.md"; none without a repository. Checks and creates nothing.
    static std::optional<QString> decisionLogURL(const std::optional<QString> &repoPath);
};

} // namespace corvane
