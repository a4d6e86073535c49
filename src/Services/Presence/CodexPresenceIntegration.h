#pragma once

#include <functional>

#include "Services/Presence/AgentPresenceIntegration.h"

namespace corvane {

// Codex runs the commands of its hooks file; its hooks are a feature switched on through its
// own command line.
class CodexPresenceIntegration final : public AgentPresenceIntegration
{
public:
    explicit CodexPresenceIntegration(const QString &hooksURL);

    QString agentKind() const override { return QStringLiteral("codex"); }
    // The writer, the presence folder, and the missing events of an earlier global install.
    std::expected<void, Error> installHooks(const QString &agentId, const QString &coordinationDir) override;
    // Merges the hook groups, then switches the feature on off the GUI thread.
    QFuture<bool> installGlobalHooks() override;
    bool isGloballyInstalled() const override;
    bool mergeHooks() const;

    QString hooksURL() const { return m_hooksURL; }
    static QString presenceScriptURL();
    static QByteArray scriptSource();
    static const QList<HookEvent> &events();

    // Runs "codex features <action> hooks" in the login shell; called off the GUI thread.
    std::function<bool(const QString &action)> featureRunner;
    // The login shell is stopped with its whole group after this long (a failure).
    int featureTimeoutMs = 60000;

private:
    QString writerScriptPath() const override { return presenceScriptURL(); }
    QByteArray writerScriptSource() const override { return scriptSource(); }
    static bool hasAllHookEvents(const QJsonObject &hooks);

    QString m_hooksURL;
};

} // namespace corvane
