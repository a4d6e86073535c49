#pragma once

#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

// Gemini CLI takes its hook commands from the "hooks" object of its settings file.
class GeminiPresenceIntegration final : public AgentPresenceIntegration
{
public:
    explicit GeminiPresenceIntegration(const QString &settingsURL);

    QString agentKind() const override { return QStringLiteral("gemini"); }
    // The writer and the presence folder; the settings file is left alone.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override;
    QFuture<bool> installGlobalHooks() override;
    bool isGloballyInstalled() const override;
    bool mergeHooks() const;

    QString settingsURL() const { return m_settingsURL; }
    static QString presenceScriptURL();
    static QByteArray scriptSource();

private:
    QString writerScriptPath() const override { return presenceScriptURL(); }
    QByteArray writerScriptSource() const override { return scriptSource(); }

    QString m_settingsURL;
};

} // namespace corvane
