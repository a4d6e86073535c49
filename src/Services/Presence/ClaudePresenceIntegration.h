#pragma once

#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

// The default agent: its hooks travel in the per-launch settings, which run
// "presence-hook.mjs" with the agent id and the presence folder as arguments.
class ClaudePresenceIntegration final : public AgentPresenceIntegration
{
public:
    QString agentKind() const override { return QStringLiteral("claude"); }
    // Writes the script (rewritten every time) and makes the presence folder.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override;
    // Nothing to install into the agent itself.
    QFuture<bool> installGlobalHooks() override;

    // "presence-hook.mjs" in the application's data folder.
    static QString presenceHookScriptURL();
    static QByteArray scriptSource();
    // node "<script>" <agent id> "<coordination dir>/presence", each path quoted for the shell.
    static QString hookCommand(const QString &agentId, const QString &coordinationDir);

private:
    QString writerScriptPath() const override { return presenceHookScriptURL(); }
    QByteArray writerScriptSource() const override { return scriptSource(); }
};

} // namespace corvane
