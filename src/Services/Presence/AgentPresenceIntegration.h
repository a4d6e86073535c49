#pragma once

#include <expected>
#include <memory>

#include <QHash>
#include <QString>

namespace corvane {

// One agent kind's presence installer: its hooks report the agent's state into
// the presence folder of the repository's coordination folder.
class AgentPresenceIntegration
{
public:
    struct Error
    {
        QString message;
        QString description() const { return message; }
    };

    virtual ~AgentPresenceIntegration() = default;

    // Prepares the presence folder and the agent's hooks for one launch.
    virtual std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) = 0;
    // "CORVANE_AGENT_ID" and "CORVANE_PRESENCE_DIR" (the "presence" folder of
    // the coordination folder) for the launch.
    virtual QHash<QString, QString> environment(const QString &agentId, const QString &coordinationDir) const;
    // The agent's own configuration already holds the presence hooks.
    virtual bool isGloballyInstalled() const = 0;
};

// The presence integrations by agent kind (the agent's id). Main thread.
class AgentPresenceIntegrationRegistry
{
public:
    static AgentPresenceIntegrationRegistry &shared();

    AgentPresenceIntegration *integration(const QString &kind) const;
    // Replaces an integration of the same kind; nullptr removes it.
    void registerIntegration(const QString &kind, std::shared_ptr<AgentPresenceIntegration> integration);

private:
    QHash<QString, std::shared_ptr<AgentPresenceIntegration>> m_integrations;
};

} // namespace corvane
