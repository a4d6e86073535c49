#pragma once

#include <optional>

#include <QString>

namespace corvane {

// The default agent's per-launch settings (passed with --settings). For now it carries the
// presence hooks; the permission broker's and the context hooks join it in their own work.
namespace ContextHookService {

// For a pane with a repository: the presence hook group on "SessionStart", "UserPromptSubmit",
// "Notification", "Stop", "SessionEnd" and "PreToolUse", after writing the hook script. None
// when there is nothing to wire (no repository).
std::optional<QString> combinedSettingsJSON(const QString &agentId, const QString &repoPath);

} // namespace ContextHookService
} // namespace corvane
