#include "Services/ContextHookService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Services/CoordinationServerService.h"
#include "Services/Presence/ClaudePresenceIntegration.h"

namespace corvane::ContextHookService {

std::optional<QString> combinedSettingsJSON(const QString &agentId, const QString &repoPath)
{
    if (repoPath.isEmpty())
        return std::nullopt;
    const QString coordinationDir = CoordinationServerService::coordinationDirectory(repoPath);
    ClaudePresenceIntegration presence;
    (void)presence.installHooks(agentId, coordinationDir); // the hooks then fail quietly until a later launch
    QJsonObject hook;
    hook.insert(QStringLiteral("type"), QStringLiteral("command"));
    hook.insert(QStringLiteral("command"), ClaudePresenceIntegration::hookCommand(agentId, coordinationDir));
    QJsonArray hooks;
    hooks.append(hook);
    QJsonObject group;
    group.insert(QStringLiteral("hooks"), hooks);
    QJsonObject events;
    for (const char *event : {"SessionStart", "UserPromptSubmit", "Notification", "Stop", "SessionEnd", "PreToolUse"})
        events.insert(QLatin1String(event), QJsonArray{group});
    QJsonObject settings;
    settings.insert(QStringLiteral("hooks"), events);
    settings.insert(QStringLiteral("tui"), QStringLiteral("default"));
    return QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

} // namespace corvane::ContextHookService
