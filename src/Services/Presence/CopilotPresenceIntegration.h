#pragma once

#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

// GitHub Copilot CLI reads every hook file in its hooks folder; ours is a file of our own.
class CopilotPresenceIntegration final : public AgentPresenceIntegration
{
public:
    explicit CopilotPresenceIntegration(const QString &hooksDirectory);

    QString agentKind() const override { return QStringLiteral("copilot"); }
    // The writer, the presence folder, and our hook file brought up to date when installed.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override;
    QFuture<bool> installGlobalHooks() override;
    bool isGloballyInstalled() const override;

    QString hookFileURL() const { return m_hooksDirectory + QStringLiteral("/corvane-presence.json"); }
    static QString presenceScriptURL();
    static QByteArray scriptSource();
    // Sorted keys, pretty-printed, one trailing newline: the same text for the same inputs.
    static QByteArray hookFileContent(const QString &node, const QString &scriptPath);

private:
    QString writerScriptPath() const override { return presenceScriptURL(); }
    QByteArray writerScriptSource() const override { return scriptSource(); }

    QString m_hooksDirectory;
};

} // namespace corvane
