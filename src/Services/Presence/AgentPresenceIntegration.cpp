#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

QHash<QString, QString> AgentPresenceIntegration::environment(const QString &agentId,
                                                              const QString &coordinationDir) const
{
    return {{QStringLiteral("CORVANE_AGENT_ID"), agentId},
            {QStringLiteral("CORVANE_PRESENCE_DIR"), coordinationDir + QStringLiteral("/presence")}};
}

AgentPresenceIntegrationRegistry &AgentPresenceIntegrationRegistry::shared()
{
    static AgentPresenceIntegrationRegistry registry;
    return registry;
}

AgentPresenceIntegration *AgentPresenceIntegrationRegistry::integration(const QString &kind) const
{
    return m_integrations.value(kind).get();
}

void AgentPresenceIntegrationRegistry::registerIntegration(const QString &kind,
                                                           std::shared_ptr<AgentPresenceIntegration> integration)
{
    if (integration)
        m_integrations.insert(kind, std::move(integration));
    else
        m_integrations.remove(kind);
}

} // namespace corvane
