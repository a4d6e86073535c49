/*
 * Sets up the default agent, whose hooks come from per-launch settings. Each launch rewrites the
 * bundled presence-hook.mjs into the data folder and makes the presence folder. hookCommand builds
 * the command that runs the script, and with nothing to install globally, installGlobalHooks
 * answers false at once.
 */
#include "Services/Presence/ClaudePresenceIntegration.h"

#include <QStandardPaths>

#include "Platform/TextTools.h"

namespace corvane {

using TextTools::shellQuoted;

QString ClaudePresenceIntegration::presenceHookScriptURL()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Corvane Lite/presence-hook.mjs");
}

QByteArray ClaudePresenceIntegration::scriptSource()
{
    return resource(QStringLiteral("presence-hook.mjs"));
}

std::expected<void, AgentPresenceIntegration::Error>
ClaudePresenceIntegration::installHooks(const QString &, const QString &coordinationDir)
{
    return preparePresence(coordinationDir);
}

QFuture<bool> ClaudePresenceIntegration::installGlobalHooks()
{
    return QtFuture::makeReadyFuture(false);
}

QString ClaudePresenceIntegration::hookCommand(const QString &agentId, const QString &coordinationDir)
{
    // Each part is shell-quoted on its own, so a space in the data folder or the coordination path
    // stays inside one argument. The command calls node by its bare name, not through
    // resolvedNode.
    return QStringLiteral("node ") + shellQuoted(presenceHookScriptURL()) + QLatin1Char(' ') + shellQuoted(agentId) +
           QLatin1Char(' ') + shellQuoted(coordinationDir + QStringLiteral("/presence"));
}

} // namespace corvane
