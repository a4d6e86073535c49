#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace corvane {

// The default agent's per-launch settings (passed with --settings): the context hook, the
// permission broker's hooks, the tool-activity recorder and the presence hook, plus "theme"
// and "tui". The two node scripts live in the application's data folder, rewritten whole at
// every build.
namespace ContextHookService {

// Writes "context-hook.mjs"; its path when a copy exists afterwards.
std::optional<QString> hookScriptURL();
// Writes "post-hook.mjs"; its path when a copy exists afterwards.
std::optional<QString> postHookScriptURL();
// Writes the named generated script (a resource of the application) whole into
// scriptFolder(); its path when a copy exists afterwards.
std::optional<QString> writeGeneratedScript(const QString &name);
// The folder the generated scripts live in.
QString scriptFolder();

// agentId is the pane's upper-case UUID text; permissionTools the broker's hooked tools;
// repoPath empty without a repository; colorTheme "light" for a light theme.
std::optional<QString> combinedSettingsJSON(const QString &agentId, const QStringList &permissionTools,
                                            const QString &repoPath, const std::optional<QString> &colorTheme);

} // namespace ContextHookService
} // namespace corvane
