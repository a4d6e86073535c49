#pragma once

#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

// OpenCode loads script plug-ins from its plug-in folder; ours writes presence lines itself.
class OpenCodePresenceIntegration final : public AgentPresenceIntegration
{
public:
    explicit OpenCodePresenceIntegration(const QString &pluginDirectory);

    QString agentKind() const override { return QStringLiteral("opencode"); }
    // The presence folder, and an installed plug-in brought up to date.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override;
    QFuture<bool> installGlobalHooks() override;
    bool isGloballyInstalled() const override;
    std::expected<void, Error> installPlugin() const;

    QString pluginFileURL() const { return m_pluginDirectory + QStringLiteral("/corvane-presence.js"); }
    static QString ownershipMarker() { return QStringLiteral("corvane-managed"); }
    static QByteArray pluginSource();

private:
    QString m_pluginDirectory;
};

} // namespace corvane
