#pragma once

#include <functional>

#include <QHash>
#include <QString>

namespace corvane {

enum class DwellBucket;

// Usage-analytics signals. Nothing is sent until a client is configured, nor
// while the user has analytics switched off ("analyticsEnabled") or a policy
// forbids it ("analyticsDisabledByPolicy").
class AnalyticsService
{
public:
    AnalyticsService() = delete;

    using Sender = std::function<void(const QString &signal, const QHash<QString, QString> &parameters)>;
    // The analytics client; an empty sender means not configured.
    static void configure(Sender sender);
    // Makes the application's client; the analytics subsystem installs it. Without one,
    // configure() has nothing to configure.
    static void setClientFactory(std::function<Sender()> factory);
    // While analytics is enabled and no client is configured yet, configures the application's
    // client: at most once per process.
    static void configure();
    // The administrator's profile forces "analyticsDisabledByPolicy".
    static bool isManaged();
    // The user switched analytics (the value is stored already): on configures the client.
    static void setEnabled(bool enabled);
    static bool isConfigured();
    // The usage-analytics client has been configured.
    static bool initialized() { return isConfigured(); }
    // The user allows analytics and no policy forbids it.
    static bool isEnabled();
    // Signals would be sent: enabled and configured.
    static bool isCollecting() { return isEnabled() && isConfigured(); }

    static void send(const QString &signal, const QHash<QString, QString> &parameters = {});

    static void claudeSessionStarted(const QString &agentType);
    static void claudeCLIError(const QString &reason);
    // "git_commit", after a successful commit.
    static void gitCommit();
    // "section_viewed" with the shown section's title.
    static void sectionViewed(const QString &section);
    // "repo_connected", kind "first" when no repository was connected before, else "switch".
    static void repoConnected(bool isFirst);
    // "section_dwell" with the section key and the duration bucket's wire name.
    static void sectionDwell(const QString &section, DwellBucket bucket);
    // "approval_decision": "approve", "deny" or "always_allow".
    static void approvalDecision(const QString &decision);
};

} // namespace corvane
